/*
 * Describes the setup dialog in code and hands the finished template to the window layer's
 * resource table.
 */
#include "setup/setup_resources.h"

#include "platform/window/message_box.h"
#include "platform/window/resources.h"

void RegisterSetupResources() {
  DialogTemplate dialog;
  dialog.id = kSetupDialogId;
  dialog.caption = "Setup";
  dialog.x = 23;
  dialog.y = 119;
  dialog.cx = 250;  // room for the prompt's whole text in this platform's sans face
  dialog.cy = 74;
  dialog.font = {"Helv", 8, 400};
  // Each entry ends with x, y, width and height: the prompt starts at 6 and is 238 wide, so it
  // ends at 244 of 250.
  dialog.controls = {
      {kPromptStaticId, ControlKind::kStatic,
       "Please enter the directory where pomrel has been installed", kStyleCenter, 6, 8, 238, 10},
      {kDirectoryEditId, ControlKind::kEdit, "c:\\pomrel", kStyleAutoHScroll | kStyleBorder, 10, 20,
       160, 12},
      {IDOK, ControlKind::kButton, "OK", kStyleDefault, 60, 42, 37, 25},
      {IDCANCEL, ControlKind::kButton, "Cancel", kStyleNone, 153, 42, 37, 25},
  };
  Resources().AddDialog(std::move(dialog));
}
