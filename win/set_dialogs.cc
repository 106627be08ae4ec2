// The group and class dialogs: "Create A New Group" (620), "Create New Class" (490),
// "Modify Group" (500), "Modify Class" (495) and "Add Member To Class" (180).
#include <cstring>
#include <string>

#include "win/app.h"
#include "win/candidate_list.h"
#include "win/child.h"
#include "win/command_dialog.h"
#include "win/field_limits.h"
#include "win/messages.h"
#include "win/resource_ids.h"
#include "win/rows.h"

namespace {

constexpr int kNameLimit = 12;  // at most 11 characters

// What differs between the group and the class form of a dialog.
struct SetForm {
  s16 type;
  int name_id;  // an edit in the creation dialogs, a label in the modify dialogs
  int text_id;
  FixedMessage blank, exists, failed, created;  // messages of the creation dialogs
};

const SetForm& FormOf(int dialog_id) {
  static const SetForm new_group{kTypeGroup,
                                 kIdNewGroupName,
                                 kIdNewGroupText,
                                 message::kGroupNameBlank,
                                 message::kGroupExists,
                                 message::kGroupNotCreated,
                                 message::kGroupCreated};
  static const SetForm new_class{kTypeClass,
                                 kIdNewClassName,
                                 kIdNewClassText,
                                 message::kClassNameBlank,
                                 message::kClassExists,
                                 message::kClassNotCreated,
                                 message::kClassCreated};
  static const SetForm modify_group{kTypeGroup, kIdModifyGroupName, kIdModifySetText, {}, {}, {},
                                    {}};
  static const SetForm modify_class{kTypeClass, kIdModifyClassName, kIdModifySetText, {}, {}, {},
                                    {}};
  switch (dialog_id) {
    case kDlgNewGroup:
      return new_group;
    case kDlgNewClass:
      return new_class;
    case kDlgModifyGroup:
      return modify_group;
    default:
      return modify_class;
  }
}

LIBRARY& Library() { return *theApp->library; }

// The name column of the row selected when a modify dialog opened, as read; empty without one.
std::string SelectedSetName(const quorinDlg& dialog) {
  const std::string& row = dialog.SelectedRow();
  return row.size() > 1 ? row.substr(0, kSetNameColumns) : std::string();
}

void SetUpSetDialog(quorinDlg& dialog) {
  const SetForm& form = FormOf(dialog.ResourceId());
  dialog.Edit(form.text_id)->SetTextLimit(kSetDescriptionLimit);
  if (TEdit* name = dialog.Edit(form.name_id)) {
    name->SetTextLimit(kNameLimit);
    return;
  }
  std::string set_name = SelectedSetName(dialog);
  dialog.SetDlgItemText(form.name_id, set_name);
  // The description is rewritten in its stored length (a group made by pomrel keeps the length
  // typed there): the field takes no more, and says so before OK.
  std::string name = TrimTrailingBlanks(set_name);
  LIBSET* set = nullptr;
  if (Library().Find(name.data(), nullptr, form.type, &set) != Result::kOk) return;
  int room = static_cast<int>(std::strlen(set->description));
  dialog.Edit(form.text_id)->SetTextLimit(room + 1);
  dialog.SetDlgItemText(kIdModifySetRoom,
                        room > 0 ? "At most " + std::to_string(room) + " characters are stored"
                                 : "This description cannot be changed");
}

void OkNewSet(quorinDlg& dialog) {
  const SetForm& form = FormOf(dialog.ResourceId());
  std::string description = dialog.Edit(form.text_id)->ReadField(kSetDescriptionLimit);
  // Trailing blanks would make a name that no command reading it back from its row could find.
  std::string name = dialog.Edit(form.name_id)->ReadField(kNameLimit);
  if (name.empty()) {
    ShowMessage(form.blank);
    dialog.CloseWindow(IDCANCEL);
    return;
  }
  description.resize(kSetDescriptionLimit, ' ');
  auto status = form.type == kTypeGroup ? Library().AddGroup(name.data(), description.c_str())
                                        : Library().AddClass(name.data(), description.c_str());
  if (status == Result::kOk) {
    ShowMessage(form.created);
    // The engine has put the name into capitals, as it stores it.
    if (dialog.Source() != nullptr)
      dialog.Source()->List().AddString(SetRow(name.c_str(), description.c_str(), kSetRowWidth));
  } else {
    ShowMessage(status == Result::kExists ? form.exists : form.failed);
  }
  dialog.CloseWindow(IDCANCEL);
}

void OkModifySet(quorinDlg& dialog) {
  const SetForm& form = FormOf(dialog.ResourceId());
  std::string description = dialog.Edit(form.text_id)->ReadField(kSetDescriptionLimit);
  std::string name = TrimTrailingBlanks(SelectedSetName(dialog));
  LIBSET* set = nullptr;
  Result status = Library().Find(name.data(), nullptr, form.type, &set);
  dialog.CloseWindow(IDCANCEL);
  // A description stored empty takes nothing, as the dialog said: no failure to report.
  if (status == Result::kOk && set->description[0] == '\0') return;
  if (status == Result::kOk) status = Library().SetDescription(set, description.c_str());
  // kNotFound: another program deleted the group or class while the dialog was open.
  if (status != Result::kOk) {
    ShowNotChanged(&dialog, status, name, "the library", "description not changed");
    return;
  }
  // The row shows the description as stored: cut or padded to its length.
  if (dialog.Source() != nullptr)
    dialog.Source()->ReplaceSelectedRow(SetRow(set->name, set->description, kSetRowWidth));
}

// Dialog 180 adds to the class its source window shows.
std::string SourceClassName(const quorinDlg& dialog) {
  return dialog.Source() != nullptr ? dialog.Source()->class_name : std::string();
}

void SetUpAddToClass(quorinDlg& dialog) {
  s32 class_number = dialog.Source() != nullptr ? dialog.Source()->class_number : 0;
  TListBox& list = *dialog.ListBox(kIdClassCandidates);
  SetUpCandidateList(dialog, kIdClassMembersClass, SourceClassName(dialog), list);
  FillClassCandidateRows(*theApp, list, kMembersRowWidth, class_number);
}

void OkAddToClass(quorinDlg& dialog) {
  bool gone = false;  // the class or a version, taken away by another program meanwhile
  JoinedRows chosen = JoinSelectedRows(
      *dialog.ListBox(kIdClassCandidates), dialog.Source(), [&](const std::string& row) {
        std::string class_name = SourceClassName(dialog), member = RowMember(row);
        Result joined =
            Library().AddToClass(class_name.data(), member.data(), RowVersion(row).c_str());
        gone = gone || joined == Result::kNotFound;
        return joined == Result::kOk;
      });
  // With nothing chosen the dialog stays open.
  if (chosen.selected == 0) return;
  dialog.CloseWindow(IDCANCEL);
  if (chosen.change != Result::kOk) {
    ShowNotChanged(&dialog, chosen.change, SourceClassName(dialog), "the library",
                   "versions not added to the class");
  } else if (gone) {
    ShowRowGone("the library");
  }
}

constexpr DialogForm kForms[] = {
    {kDlgNewGroup, SetUpSetDialog, OkNewSet},        {kDlgNewClass, SetUpSetDialog, OkNewSet},
    {kDlgModifyGroup, SetUpSetDialog, OkModifySet},  {kDlgModifyClass, SetUpSetDialog, OkModifySet},
    {kDlgAddToClass, SetUpAddToClass, OkAddToClass},
};

}  // namespace

std::span<const DialogForm> SetDialogForms() { return kForms; }
