#include "win/command_dialog.h"

#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/resource_ids.h"

namespace {
constexpr int kTypedPasswordMax = 12;
}  // namespace

quorinDlg::quorinDlg(TWindow* parent, int dialog_id, quorinMDIClient& client)
    : TDialog(parent, dialog_id), source_(client.ActiveLibraryWindow()) {
  if (source_ != nullptr && (dialog_id == kDlgModifyMember || dialog_id == kDlgModifyClass ||
                             dialog_id == kDlgModifyGroup)) {
    int index = source_->List().GetSelIndex();
    std::string line = index >= 0 ? source_->List().GetString(index) : std::string();
    if (line.size() > 1) {
      if (dialog_id == kDlgModifyMember) member_name_ = line.substr(0, 13);
      if (dialog_id == kDlgModifyClass) class_name_ = line.substr(0, 12);
      if (dialog_id == kDlgModifyGroup) group_name_ = line.substr(0, 12);
    }
  }
  OnCommand(IDOK, [this] { CmOk(); });
}

void quorinDlg::CmOk() {
  SetCursor(CursorShape::kWait);
  switch (ResourceId()) {
    case kDlgPassword: OkLibraryPassword(); break;
    default: CloseWindow(IDCANCEL); break;
  }
  SetCursor(CursorShape::kArrow);
}

void quorinDlg::OkLibraryPassword() {
  theApp->typed_password = GetDlgItemText(kIdPassword, kTypedPasswordMax);
  CloseWindow(IDCANCEL);
}
