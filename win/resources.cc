// pomwin's resources: the menu bar and the library windows' "Options" menus, the accelerator
// table, the status-bar prompts and the dialog templates. Bitmaps and icons are in pictures.cc.
#include "platform/window/message_box.h"
#include "platform/window/resources.h"
#include "win/resource_ids.h"

void RegisterPomwinPictures();

namespace {

void RegisterMenus(ResourceTable& resources) {
  resources.AddMenu(kMenuMain, MenuResource{{
      {"&File", {{"&New", kCmNewLibrary}, {"&Open...", kCmOpenLibrary}, {}, {"E&xit\tAlt+F4", kCmExit}}},
      {"&Window", {{"&Cascade", 24361}, {"&Tile", 24362}, {"C&lose All", 24365}}},
      {"&Help", {{"&About...", kCmAbout}}},
  }});
  resources.AddMenu(kMenuLibrary, MenuResource{{{"Options",
      {{"Add", kCmAddFiles}, {"Remove", kCmDeleteVersion}, {"Groups", kCmShowGroups},
       {"Classes", kCmShowClasses}, {"Modify", kCmModifyEntry}, {"Extract", kCmExtract},
       {"View", kCmView}, {"Compress", kCmCompress}, {},
       {"Description", kCmDescription}, {"Password", kCmPassword}, {"Info", kCmLibraryInfo}}}}});
  resources.AddMenu(kMenuGroups, MenuResource{{{"Options",
      {{"New", kCmNewGroup}, {"Remove", kCmDeleteGroup}, {"Modify", kCmModifyGroup}, {},
       {"Members", kCmShowGroupMembers}}}}});
  resources.AddMenu(kMenuGroupMembers, MenuResource{{{"Options",
      {{"Add ", kCmAddToGroup}, {"Remove", kCmRemoveFromGroup}, {"View", kCmView},
       {"Extract", kCmExtract}, {"Extract all", kCmExtractGroup}}}}});
  resources.AddMenu(kMenuClasses, MenuResource{{{"Options",
      {{"New", kCmNewClass}, {"Remove", kCmDeleteClass}, {"Modify", kCmModifyClass}, {},
       {"Members", kCmShowClassMembers}}}}});
  resources.AddMenu(kMenuClassMembers, MenuResource{{{"Options",
      {{"Add ", kCmAddToClass}, {"Remove", kCmRemoveFromClass}, {"View", kCmView},
       {"Extract", kCmExtract}, {"Extract all", kCmExtractClass}}}}});
  resources.AddMenu(kMenuMemberView, MenuResource{{{"Options", {{"Extract", kCmExtract}}}}});
}

void RegisterAccelerators(ResourceTable& resources) {
  resources.AddAccelerators(kAcceleratorsMain, AcceleratorResource{{
      {AcceleratorKey::kDelete, 24325}, {AcceleratorKey::kShiftDelete, 24322},
      {AcceleratorKey::kCtrlInsert, 24323}, {AcceleratorKey::kShiftInsert, 24324},
      {AcceleratorKey::kCtrlDelete, 24326}, {AcceleratorKey::kAltBackspace, 24321},
      {AcceleratorKey::kF3, 24353},
  }});
}

void RegisterStrings(ResourceTable& resources) {
  const std::pair<int, const char*> prompts[] = {
      {560, "Create a new library class"},
      {600, "Remove library entry from a group"},
      {610, "Add library entry to a group"},
      {640, "List members of a library group"},
      {650, "Remove a library group"},
      {651, "Modify a library group description"},
      {660, "Create a new library group"},
      {680, "Library information"},
      {690, "View library entry"},
      {691, "Remove deleted items from the library"},
      {700, "Extract library entry to a file"},
      {701, "Extract all members of this group"},
      {702, "Extract all members of this class"},
      {710, "Add/Modify library entry description"},
      {720, "Add/Modify library description"},
      {730, "Add/Modify library password"},
      {740, "List classes in a library"},
      {750, "Add a file to the library"},
      {760, "Delete entry from library"},
      {770, "List groups in the library"},
      {800, "Open an existing library"},
      {810, "Create a new library"},
      {24310, "Exit this application"},
      {61440, "Changes the size of the window"},
      {61456, "Moves the window to another position"},
      {61472, "Reduces the window to an icon"},
      {61488, "Enlarges the window to it maximum size"},
      {61504, "Switches to next window"},
      {61536, "Closes the window"},
  };
  for (const auto& [number, text] : prompts) resources.AddString(number, text);
}

// The common form of every dialog: the icon in a corner, a shade line, OK and Cancel below it.
void AddCommonForm(DialogTemplate& dialog, bool with_cancel) {
  int bottom = dialog.cy;
  dialog.controls.push_back({-1, ControlKind::kIcon, std::to_string(kIconLibrary), kStyleNone,
                             dialog.cx - 26, 6, 20, 20});
  dialog.controls.push_back({-1, ControlKind::kShade, "", kStyleNone, 4, bottom - 32, dialog.cx - 8, 2});
  int ok_x = with_cancel ? dialog.cx / 2 - 50 : dialog.cx / 2 - 20;
  dialog.controls.push_back({IDOK, ControlKind::kButton, "OK", kStyleDefault, ok_x, bottom - 24, 40, 18});
  if (with_cancel) {
    dialog.controls.push_back({IDCANCEL, ControlKind::kButton, "Cancel", kStyleNone, dialog.cx / 2 + 10,
                               bottom - 24, 40, 18});
  }
}

constexpr std::uint32_t kField = kStyleBorder;
constexpr std::uint32_t kPasswordField = kStyleBorder | kStylePassword | kStyleUppercase;

DialogTemplate Dialog(int id, const char* caption, int cx, int cy, std::vector<ControlTemplate> controls,
                      bool with_cancel = true) {
  DialogTemplate dialog;
  dialog.id = id;
  dialog.caption = caption;
  dialog.cx = cx;
  dialog.cy = cy;
  dialog.controls = std::move(controls);
  AddCommonForm(dialog, with_cancel);
  return dialog;
}

void RegisterDialogs(ResourceTable& resources) {
  resources.AddDialog(Dialog(kDlgNewLibrary, "Create A New Library", 220, 120, {
      {-1, ControlKind::kStatic, "Library", kStyleNone, 8, 8, 40, 10},
      {kIdLibraryPath, ControlKind::kStatic, "", kStyleBorder, 50, 8, 136, 10},
      {-1, ControlKind::kStatic, "Description", kStyleNone, 8, 26, 40, 10},
      {kIdNewDescription, ControlKind::kEdit, "", kField, 50, 24, 122, 12},
      {kIdNewPasswordBox, ControlKind::kCheckBox, "Password", kStyleNone, 8, 46, 50, 12},
      {kIdNewPassword, ControlKind::kEdit, "", kPasswordField | kStyleHidden, 62, 46, 60, 12},
  }));
  resources.AddDialog(Dialog(kDlgPassword, "Library Password", 200, 90, {
      {-1, ControlKind::kStatic, "Please enter the password for this library", kStyleNone, 8, 10, 160, 10},
      {kIdPassword, ControlKind::kEdit, "", kPasswordField, 8, 28, 60, 12},
  }));
}

}  // namespace

void RegisterPomwinResources() {
  ResourceTable& resources = Resources();
  RegisterMenus(resources);
  RegisterAccelerators(resources);
  RegisterStrings(resources);
  RegisterDialogs(resources);
  RegisterPomwinPictures();
}
