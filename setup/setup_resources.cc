#include "setup_resources.h"

#include "platform/window/message_box.h"
#include "platform/window/resources.h"

void RegisterSetupResources() {
  DialogTemplate dialog;
  dialog.id = kSetupDialogId;
  dialog.caption = "Setup";
  dialog.x = 23;
  dialog.y = 119;
  dialog.cx = 226;
  dialog.cy = 74;
  dialog.font = {"Helv", 8, 400};
  dialog.controls = {
      {kPromptStaticId, ControlKind::kStatic,
       "Please enter the directory where pomrel has been installed", kStyleCenter, 10, 8, 196, 10},
      {kDirectoryEditId, ControlKind::kEdit, "c:\\pomrel", kStyleAutoHScroll | kStyleBorder, 10, 20,
       160, 12},
      {IDOK, ControlKind::kButton, "OK", kStyleDefault, 48, 42, 37, 25},
      {IDCANCEL, ControlKind::kButton, "Cancel", kStyleNone, 141, 42, 37, 25},
  };
  Resources().AddDialog(std::move(dialog));
}
