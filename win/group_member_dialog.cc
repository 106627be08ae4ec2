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
  JoinSelectedRows(*ListBox(kIdGroupCandidates), source_, [this](const std::string& row) {
    std::string member = RowMember(row), group = group_name_;
    if (theApp->library->AddToGroup(member.data(), group.data()) == Result::kOk) return true;
    SetCursor(CursorShape::kArrow);  // not busy while the user reads it
    ShowMessage(1017);
    SetCursor(CursorShape::kWait);
    return false;
  });
  CloseWindow(IDCANCEL);
}
