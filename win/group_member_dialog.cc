// "Add Member To Group" (160), opened from a group members window. Its list offers every member
// not yet in the group, each by its newest version; OK puts the chosen ones into the group and
// adds their rows to that members window.
#include "win/app.h"
#include "win/candidate_list.h"
#include "win/child.h"
#include "win/command_dialog.h"
#include "win/messages.h"
#include "win/resource_ids.h"
#include "win/rows.h"

namespace {

std::string SourceGroupName(const quorinDlg& dialog) {
  return dialog.Source() != nullptr ? dialog.Source()->group_name : std::string();
}

void SetUpAddToGroup(quorinDlg& dialog) {
  s32 group_number = dialog.Source() != nullptr ? dialog.Source()->group_number : 0;
  TListBox& list = *dialog.ListBox(kIdGroupCandidates);
  SetUpCandidateList(dialog, kIdGroupMembersGroup, SourceGroupName(dialog), list);
  FillModuleRows(*theApp, list, kMembersRowWidth, group_number, true);
}

void OkAddToGroup(quorinDlg& dialog) {
  const std::string group_name = SourceGroupName(dialog);
  std::string left_out;
  bool gone = false;  // the group or a member, taken away by another program meanwhile
  JoinedRows chosen = JoinSelectedRows(
      *dialog.ListBox(kIdGroupCandidates), dialog.Source(), [&](const std::string& row) {
        std::string member = RowMember(row), group = group_name;
        Result joined = theApp->library->AddToGroup(member.data(), group.data());
        if (joined == Result::kNoSlotChanged) left_out += (left_out.empty() ? "" : ", ") + member;
        gone = gone || joined == Result::kNotFound;
        return joined == Result::kOk;
      });
  dialog.CloseWindow(IDCANCEL);
  if (chosen.change != Result::kOk) {
    ShowNotChanged(&dialog, chosen.change, group_name, "the library",
                   "members not added to the group");
    return;
  }
  if (gone) ShowRowGone("the library");
  // Once for the whole choice, naming every member left out.
  if (!left_out.empty()) {
    ShowComposed(
        nullptr,
        ComposeNumbered(message::kGroupLimitExceeded, left_out.c_str(), group_name.c_str()),
        "Warning", MessageBoxButtons::kOk, true);
  }
}

// The members join under the wait cursor, not the warning after.
constexpr DialogForm kForms[] = {
    {kDlgAddToGroup, SetUpAddToGroup, OkAddToGroup, false},
};

}  // namespace

std::span<const DialogForm> GroupMemberDialogForms() { return kForms; }
