#include "win/group_member_dialog.h"

#include "win/app.h"
#include "win/candidate_list.h"
#include "win/child.h"
#include "win/client.h"
#include "win/messages.h"
#include "win/resource_ids.h"
#include "win/rows.h"

quorinNewGrpMem::quorinNewGrpMem(TWindow* parent, quorinMDIClient& client)
    : TDialog(parent, kDlgAddToGroup), source_(client.ActiveLibraryWindow()) {
  OnCommand(IDOK, [this] { CmOk(); });
}

void quorinNewGrpMem::SetupWindow() {
  TDialog::SetupWindow();
  if (source_ != nullptr) {
    group_number_ = source_->group_number;
    group_name_ = source_->group_name;
  }
  TListBox& list = *ListBox(kIdGroupCandidates);
  SetUpCandidateList(*this, kIdGroupMembersGroup, group_name_, list);
  FillModuleRows(*theApp, list, kMembersRowWidth, group_number_, true);
}

void quorinNewGrpMem::CmOk() {
  std::string left_out;
  JoinSelectedRows(*ListBox(kIdGroupCandidates), source_, [&](const std::string& row) {
    std::string member = RowMember(row), group = group_name_;
    if (theApp->library->AddToGroup(member.data(), group.data()) == Result::kOk) return true;
    left_out += (left_out.empty() ? "" : ", ") + member;
    return false;
  });
  CloseWindow(IDCANCEL);
  // Once for the whole choice, naming every member left out.
  if (!left_out.empty()) {
    ShowComposed(nullptr,
                 ComposeNumbered(1017, "%s Group membership limit exceeded: \n %s not added to %s",
                                 left_out.c_str(), group_name_.c_str()),
                 "Warning", MessageBoxButtons::kOk, true);
  }
}
