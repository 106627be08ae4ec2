// pomwin's resources: the menu bar and the library windows' "Options" menus, the accelerator
// table, the status-bar prompts and the dialog templates. Bitmaps and icons are in
// toolbar_pictures.cc.
#include "platform/window/resources.h"

#include "platform/window/mdi.h"
#include "platform/window/message_box.h"
#include "win/resource_ids.h"

// Declared by hand, so a change to the function's parameters has to be repeated here; a mismatch
// would compile and then fail at link time. It must stay outside the unnamed namespace below, or
// it would name a different, local function.
void RegisterPomwinPictures();

namespace {

// An item carries a text and a command number, and several menus share numbers: kCmView stands in
// three of them and kCmExtract in four. The number alone therefore does not tell which menu, or
// which kind of window, the command came from.
void RegisterMenus(ResourceTable& resources) {
  // The ampersand marks the letter that picks an item from the keyboard, and the letters should
  // differ within one menu: Cascade has taken C, so Close All marks its l. The Alt+F4 after the
  // tab is label text; RegisterAccelerators binds no such key.
  resources.AddMenu(
      kMenuMain,
      MenuResource{{
          {"&File",
           {{"&New", kCmNewLibrary}, {"&Open...", kCmOpenLibrary}, {}, {"E&xit\tAlt+F4", kCmExit}}},
          {"&Window",
           {{"&Cascade", kCmCascadeChildren},
            {"&Tile", kCmTileChildren},
            {"C&lose All", kCmCloseChildren}}},
          {"&Help", {{"&About...", kCmAbout}}},
      }});
  // Remove and Compress are separate steps: Remove sends kCmDeleteVersion for an entry, while
  // Compress sends kCmCompress, which by its prompt removes the items already deleted. The empty
  // braces set the items on the library as a whole apart from those above.
  resources.AddMenu(kMenuLibrary, MenuResource{{{"&Options",
                                                 {{"Add", kCmAddFiles},
                                                  {"Remove", kCmDeleteVersion},
                                                  {"Groups", kCmShowGroups},
                                                  {"Classes", kCmShowClasses},
                                                  {"Modify", kCmModifyEntry},
                                                  {"Extract", kCmExtract},
                                                  {"View", kCmView},
                                                  {"Compress", kCmCompress},
                                                  {},
                                                  {"Description", kCmDescription},
                                                  {"Password", kCmPassword},
                                                  {"Info", kCmLibraryInfo}}}}});
  // Remove sends kCmDeleteGroup here, meant for the group itself. In the group members menu the
  // same word sends kCmRemoveFromGroup, meant for an entry in the group. Go by the command, not by
  // the label, when moving items between menus.
  resources.AddMenu(kMenuGroups, MenuResource{{{"&Options",
                                                {{"New", kCmNewGroup},
                                                 {"Remove", kCmDeleteGroup},
                                                 {"Modify", kCmModifyGroup},
                                                 {},
                                                 {"Members", kCmShowGroupMembers}}}}});
  // View and Extract use the numbers they have in the library menu, but Extract all has one of its
  // own, kCmExtractGroup, which keeps it distinct from the class version.
  resources.AddMenu(kMenuGroupMembers, MenuResource{{{"&Options",
                                                      {{"Add ", kCmAddToGroup},
                                                       {"Remove", kCmRemoveFromGroup},
                                                       {"View", kCmView},
                                                       {"Extract", kCmExtract},
                                                       {"Extract all", kCmExtractGroup}}}}});
  // Laid out like the groups menu, with a class command in the place of each group command.
  resources.AddMenu(kMenuClasses, MenuResource{{{"&Options",
                                                 {{"New", kCmNewClass},
                                                  {"Remove", kCmDeleteClass},
                                                  {"Modify", kCmModifyClass},
                                                  {},
                                                  {"Members", kCmShowClassMembers}}}}});
  // Matches the group members menu item for item; View and Extract are shared, the other three
  // send class commands.
  resources.AddMenu(kMenuClassMembers, MenuResource{{{"&Options",
                                                      {{"Add ", kCmAddToClass},
                                                       {"Remove", kCmRemoveFromClass},
                                                       {"View", kCmView},
                                                       {"Extract", kCmExtract},
                                                       {"Extract all", kCmExtractClass}}}}});
  resources.AddMenu(kMenuMemberView, MenuResource{{{"&Options", {{"Extract", kCmExtract}}}}});
}

// None of these seven commands appears in a menu above, so this table is where their keys are
// decided. Delete alone, with Shift and with Ctrl are three entries with three different commands:
// delete, cut and clear.
void RegisterAccelerators(ResourceTable& resources) {
  resources.AddAccelerators(kAcceleratorsMain, AcceleratorResource{{
                                                   {AcceleratorKey::kDelete, kCmEditDelete},
                                                   {AcceleratorKey::kShiftDelete, kCmEditCut},
                                                   {AcceleratorKey::kCtrlInsert, kCmEditCopy},
                                                   {AcceleratorKey::kShiftInsert, kCmEditPaste},
                                                   {AcceleratorKey::kCtrlDelete, kCmEditClear},
                                                   {AcceleratorKey::kAltBackspace, kCmEditUndo},
                                                   {AcceleratorKey::kF3, kCmEditFindNext},
                                               }});
}

// A prompt is stored under its command's own number, so no second set of ids has to be kept in
// step. Renumbering a command in resource_ids.h carries its prompt along.
void RegisterStrings(ResourceTable& resources) {
  // Pomwin's commands and the system menu's share this one table, so their numbers must not meet:
  // the highest pomwin command here is kCmExit at 24310, and the system ones start at 61440.
  const std::pair<int, const char*> prompts[] = {
      {kCmNewClass, "Create a new library class"},
      {kCmDeleteClass, "Remove a library class"},
      {kCmModifyClass, "Modify a library class description"},
      {kCmShowClassMembers, "List members of a library class"},
      {kCmAddToClass, "Add library entry to a class"},
      {kCmRemoveFromClass, "Remove library entry from a class"},
      {kCmRemoveFromGroup, "Remove library entry from a group"},
      {kCmAddToGroup, "Add library entry to a group"},
      {kCmShowGroupMembers, "List members of a library group"},
      {kCmDeleteGroup, "Remove a library group"},
      {kCmModifyGroup, "Modify a library group description"},
      {kCmNewGroup, "Create a new library group"},
      {kCmLibraryInfo, "Library information"},
      {kCmView, "View library entry"},
      {kCmCompress, "Remove deleted items from the library"},
      {kCmExtract, "Extract library entry to a file"},
      {kCmExtractGroup, "Extract all members of this group"},
      {kCmExtractClass, "Extract all members of this class"},
      {kCmModifyEntry, "Add/Modify library entry description"},
      {kCmDescription, "Add/Modify library description"},
      {kCmPassword, "Add/Modify library password"},
      {kCmShowClasses, "List classes in a library"},
      {kCmAddFiles, "Add a file to the library"},
      {kCmDeleteVersion, "Delete entry from library"},
      {kCmShowGroups, "List groups in the library"},
      {kCmOpenLibrary, "Open an existing library"},
      {kCmNewLibrary, "Create a new library"},
      {kCmExit, "Exit this application"},
      {kSysSize, "Changes the size of the window"},
      {kSysMove, "Moves the window to another position"},
      {kSysMinimize, "Reduces the window to an icon"},
      {kSysMaximize, "Enlarges the window to it maximum size"},
      {kSysNextWindow, "Switches to next window"},
      {kSysClose, "Closes the window"},
  };
  for (const auto& [number, text] : prompts) resources.AddString(number, text);
}

// The common form of every dialog: the icon in a corner, a shade line, OK and Cancel below it.
void AddCommonForm(DialogTemplate& dialog, bool with_cancel) {
  // Positions are counted from the bottom and right edges, so the form follows when a dialog's
  // size changes. With cy 120 the shade line lies at 88 and the buttons span 96 to 114. A dialog's
  // own controls must therefore end above cy - 32.
  int bottom = dialog.cy;
  // The icon is named by its number written as text, "920". It starts 26 from the right edge and
  // is 20 wide, which leaves a margin of 6. For cx 220 it starts at 194, so controls level with it
  // have to end before that.
  dialog.controls.push_back({-1, ControlKind::kIcon, std::to_string(kIconLibrary), kStyleNone,
                             dialog.cx - 26, 6, 20, 20});
  dialog.controls.push_back(
      {-1, ControlKind::kShade, "", kStyleNone, 4, bottom - 32, dialog.cx - 8, 2});
  // With Cancel the two buttons sit evenly about the middle: for cx 220, OK spans 60 to 100 and
  // Cancel 120 to 160. Alone, OK is centred itself: for cx 230 it spans 95 to 135.
  int ok_x = with_cancel ? dialog.cx / 2 - 50 : dialog.cx / 2 - 20;
  // OK alone has the default style; a dialog should have one default button, so Cancel goes
  // without it.
  dialog.controls.push_back(
      {IDOK, ControlKind::kButton, "OK", kStyleDefault, ok_x, bottom - 24, 40, 18});
  if (with_cancel) {
    dialog.controls.push_back({IDCANCEL, ControlKind::kButton, "Cancel", kStyleNone,
                               dialog.cx / 2 + 10, bottom - 24, 40, 18});
  }
}

constexpr std::uint32_t kField = kStyleBorder;
// The password fields of three dialogs share this one set of flags. Keep it so: if one field lost
// kStyleUppercase, the same password typed there could come out in different case.
constexpr std::uint32_t kPasswordField = kStyleBorder | kStylePassword | kStyleUppercase;

// Dialogs list just what is particular to them, and the common form is added here. Library
// Information is the one caller that passes false for with_cancel, as it has nothing to take back.
DialogTemplate Dialog(int id, const char* caption, int cx, int cy,
                      std::vector<ControlTemplate> controls, bool with_cancel = true) {
  DialogTemplate dialog;
  dialog.id = id;
  dialog.caption = caption;
  dialog.cx = cx;
  dialog.cy = cy;
  // This has to come before AddCommonForm, since assigning the list afterwards would throw away
  // the icon, the line and the buttons. The sizes have to be set by then too, because the form's
  // positions are computed from them.
  dialog.controls = std::move(controls);
  AddCommonForm(dialog, with_cancel);
  return dialog;
}

// Nine dialogs are written out and four come from a table. A control lists id, kind, text and
// style, then x, y, width and height. Labels have id -1; a control that is to be filled or read
// needs a ControlId. Such an id has to be unique within its dialog but may recur in others:
// kIdLibraryPath serves four of them.
void RegisterDialogs(ResourceTable& resources) {
  // The password field starts hidden, next to its check box, so the program must show it before a
  // password can be typed. The path's frame ends at 56 + 130 = 186, short of the icon at 194.
  resources.AddDialog(Dialog(
      kDlgNewLibrary, "Create A New Library", 220, 120,
      {
          {-1, ControlKind::kStatic, "Library", kStyleNone, 8, 8, 46, 10},
          {kIdLibraryPath, ControlKind::kStatic, "", kStyleBorder, 56, 8, 130, 10},
          {-1, ControlKind::kStatic, "Description", kStyleNone, 8, 26, 46, 10},
          {kIdNewDescription, ControlKind::kEdit, "", kField, 56, 24, 122, 12},
          {kIdNewPasswordBox, ControlKind::kCheckBox, "Password", kStyleNone, 8, 46, 50, 12},
          {kIdNewPassword, ControlKind::kEdit, "", kPasswordField | kStyleHidden, 62, 46, 60, 12},
      }));
  // The prompt ends at 168, just left of the icon at 174, so a longer text needs a wider dialog.
  resources.AddDialog(
      Dialog(kDlgPassword, "Library Password", 200, 90,
             {
                 {-1, ControlKind::kStatic, "Please enter the password for this library",
                  kStyleNone, 8, 10, 160, 10},
                 {kIdPassword, ControlKind::kEdit, "", kPasswordField, 8, 28, 60, 12},
             }));
  // Labels run from 8 to 96 and values start at 100, in rows 14 apart. The last row ends at 124
  // and the shade line lies at 166 - 32 = 134, so one more row needs a greater height.
  resources.AddDialog(
      // The path's line runs under the icon's corner; it widens with a longer path.
      Dialog(kDlgLibraryInfo, "Library Information", 230, 166,
             {
                 {-1, ControlKind::kStatic, "Library", kStyleNone, 8, 30, 88, 10},
                 {kIdLibraryPath, ControlKind::kStatic, "", kStyleNone, 100, 30, 120, 10},
                 {-1, ControlKind::kStatic, "Library creation date", kStyleNone, 8, 44, 88, 10},
                 {kIdInfoCreated, ControlKind::kStatic, "", kStyleNone, 100, 44, 80, 10},
                 {-1, ControlKind::kStatic, "Active entries", kStyleNone, 8, 58, 88, 10},
                 {kIdInfoActive, ControlKind::kStatic, "", kStyleNone, 100, 58, 40, 10},
                 {-1, ControlKind::kStatic, "Deleted entries", kStyleNone, 8, 72, 88, 10},
                 {kIdInfoDeleted, ControlKind::kStatic, "", kStyleNone, 100, 72, 40, 10},
                 {-1, ControlKind::kStatic, "Max Active Versions", kStyleNone, 8, 86, 88, 10},
                 {kIdInfoMaxActive, ControlKind::kStatic, "", kStyleNone, 100, 86, 40, 10},
                 {-1, ControlKind::kStatic, "Max Groups per file", kStyleNone, 8, 100, 88, 10},
                 {kIdInfoMaxGroups, ControlKind::kStatic, "", kStyleNone, 100, 100, 40, 10},
                 {-1, ControlKind::kStatic, "Max Class's per file", kStyleNone, 8, 114, 88, 10},
                 {kIdInfoMaxClasses, ControlKind::kStatic, "", kStyleNone, 100, 114, 40, 10},
             },
             false));
  // Used by both candidate lists. Several rows can be marked at once, so code reading the choice
  // must expect more than one; and as the list sorts, the order in which rows are added does not
  // decide the order shown.
  constexpr std::uint32_t kCandidates =
      kStyleSorted | kStyleMultipleSel | kStyleHScroll | kStyleBorder;
  // The list starts at 34, below the icon's lower edge at 26, and can so use the full width. It
  // ends at 150, which leaves 8 above the shade line at 158.
  resources.AddDialog(
      Dialog(kDlgAddToGroup, "Add Member To Group", 260, 190,
             {
                 {-1, ControlKind::kStatic, "Library", kStyleNone, 8, 8, 30, 10},
                 {kIdLibraryPath, ControlKind::kStatic, "", kStyleNone, 40, 8, 180, 10},
                 {-1, ControlKind::kStatic, "Group", kStyleNone, 8, 20, 30, 10},
                 {kIdGroupMembersGroup, ControlKind::kStatic, "", kStyleNone, 40, 20, 100, 10},
                 {kIdGroupCandidates, ControlKind::kListBox, "", kCandidates, 8, 34, 244, 116},
             }));
  // The positions equal those of Add Member To Group; a change of layout belongs in both.
  resources.AddDialog(
      Dialog(kDlgAddToClass, "Add Member To Class", 260, 190,
             {
                 {-1, ControlKind::kStatic, "Library", kStyleNone, 8, 8, 30, 10},
                 {kIdLibraryPath, ControlKind::kStatic, "", kStyleNone, 40, 8, 180, 10},
                 {-1, ControlKind::kStatic, "Class", kStyleNone, 8, 20, 30, 10},
                 {kIdClassMembersClass, ControlKind::kStatic, "", kStyleNone, 40, 20, 100, 10},
                 {kIdClassCandidates, ControlKind::kListBox, "", kCandidates, 8, 34, 244, 116},
             }));
  // The file name is a static text, shown but not editable; the description is the one field to
  // fill in.
  resources.AddDialog(
      Dialog(kDlgModifyMember, "Modify Member in a Library", 220, 90,
             {
                 {-1, ControlKind::kStatic, "File name", kStyleNone, 8, 8, 46, 10},
                 {kIdModifyMemberName, ControlKind::kStatic, "", kStyleNone, 56, 8, 130, 10},
                 {-1, ControlKind::kStatic, "Description", kStyleNone, 8, 26, 46, 10},
                 {kIdModifyMemberText, ControlKind::kEdit, "", kField, 56, 24, 122, 12},
             }));
  // Wide enough for the path of a file in a folder a few levels down.
  resources.AddDialog(
      Dialog(kDlgAddMember, "Add Member to Library", 280, 90,
             {
                 {-1, ControlKind::kStatic, "File name", kStyleNone, 8, 8, 46, 10},
                 {kIdAddMemberPath, ControlKind::kStatic, "", kStyleNone, 56, 8, 190, 10},
                 {-1, ControlKind::kStatic, "Description", kStyleNone, 8, 26, 46, 10},
                 {kIdAddMemberText, ControlKind::kEdit, "", kField, 56, 24, 122, 12},
             }));
  resources.AddDialog(
      Dialog(kDlgDescription, "Change Library Description", 220, 80,
             {
                 {-1, ControlKind::kStatic, "Library Description", kStyleNone, 8, 8, 100, 10},
                 {kIdLibraryText, ControlKind::kEdit, "", kField, 8, 22, 122, 12},
             }));
  // The old password, the new one and its repetition have an id each, so they can be read and
  // compared separately.
  resources.AddDialog(
      Dialog(kDlgChangePassword, "Change Library Password", 210, 110,
             {
                 {-1, ControlKind::kStatic, "Old Password", kStyleNone, 8, 10, 84, 10},
                 {kIdOldPassword, ControlKind::kEdit, "", kPasswordField, 96, 8, 60, 12},
                 {-1, ControlKind::kStatic, "New Password", kStyleNone, 8, 28, 84, 10},
                 {kIdNewPasswordText, ControlKind::kEdit, "", kPasswordField, 96, 26, 60, 12},
                 {-1, ControlKind::kStatic, "Verify New Password", kStyleNone, 8, 46, 84, 10},
                 {kIdVerifyPassword, ControlKind::kEdit, "", kPasswordField, 96, 44, 60, 12},
             }));
  // These four dialogs have the same layout and differ in wording, ids and the kind of the name
  // control. Both modify dialogs use kIdModifySetText for the description, while the name ids
  // differ.
  const struct {
    int id;
    const char* caption;
    const char* name_label;
    int name_id;
    const char* text_label;
    int text_id;
    // This one value decides two things below: kEdit gives a bordered name field for a new set,
    // kStatic shows a fixed name and adds the line about the description's room.
    ControlKind name_kind;
  } sets[] = {
      {kDlgNewClass, "Create New Class", "Class Name", kIdNewClassName, "Class Description",
       kIdNewClassText, ControlKind::kEdit},
      {kDlgModifyClass, "Modify Class", "Class Name", kIdModifyClassName, "Description",
       kIdModifySetText, ControlKind::kStatic},
      {kDlgModifyGroup, "Modify Group", "Group Name", kIdModifyGroupName, "Description",
       kIdModifySetText, ControlKind::kStatic},
      {kDlgNewGroup, "Create A New Group", "Group Name", kIdNewGroupName, "Group Description",
       kIdNewGroupText, ControlKind::kEdit},
  };
  for (const auto& set : sets) {
    // Built afresh on every pass, because the vector is moved away at the end of the loop. The
    // description field reaches x 220, past the icon's left edge at 214, and fits because it
    // starts at y 26, exactly where the icon ends.
    std::vector<ControlTemplate> controls = {
        {-1, ControlKind::kStatic, set.name_label, kStyleNone, 8, 10, 70, 10},
        {set.name_id, set.name_kind, "", set.name_kind == ControlKind::kEdit ? kField : kStyleNone,
         80, 8, 60, 12},
        {-1, ControlKind::kStatic, set.text_label, kStyleNone, 8, 28, 70, 10},
        {set.text_id, ControlKind::kEdit, "", kField, 80, 26, 140, 12},
    };
    // A stored description keeps its length: the modify dialogs say how much it holds.
    if (set.name_kind == ControlKind::kStatic)
      controls.push_back({kIdModifySetRoom, ControlKind::kStatic, "", kStyleNone, 80, 42, 140, 10});
    resources.AddDialog(Dialog(set.id, set.caption, 240, 90, std::move(controls)));
  }
}

}  // namespace

// Has to run before a window or dialog looks up one of these resources by number.
void RegisterPomwinResources() {
  ResourceTable& resources = Resources();
  RegisterMenus(resources);
  RegisterAccelerators(resources);
  RegisterStrings(resources);
  RegisterDialogs(resources);
  // Gets no table passed in; it calls Resources() itself for each picture.
  RegisterPomwinPictures();
}
