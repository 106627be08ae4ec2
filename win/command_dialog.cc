#include "win/command_dialog.h"

#include <filesystem>

#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/resource_ids.h"
#include "win/rows.h"

namespace {
constexpr int kTypedPasswordMax = 12;

// The source window's selected row, or empty.
std::string SelectedRow(quorinMDIChild* source) {
  if (source == nullptr) return {};
  int index = source->List().GetSelIndex();
  return index >= 0 ? source->List().GetString(index) : std::string();
}
}  // namespace

quorinDlg::quorinDlg(TWindow* parent, int dialog_id, quorinMDIClient& client)
    : TDialog(parent, dialog_id), source_(client.ActiveLibraryWindow()) {
  std::string row = SelectedRow(source_);
  if (row.size() > 1) {
    if (dialog_id == kDlgModifyGroup || dialog_id == kDlgModifyClass)
      set_name_ = row.substr(0, kSetNameColumns);
    if (dialog_id == kDlgModifyMember) {
      member_name_ = RowMemberField(row);
      version_text_ = RowVersionField(row);
    }
  }
  OnCommand(IDOK, [this] { CmOk(); });
}

void quorinDlg::SetupWindow() {
  TDialog::SetupWindow();
  switch (ResourceId()) {
    case kDlgNewGroup:
    case kDlgNewClass:
    case kDlgModifyGroup:
    case kDlgModifyClass:
      SetupSetDialog();
      break;
    case kDlgAddToClass:
      SetupAddToClass();
      break;
    case kDlgChangePassword:
      SetupChangePassword();
      break;
    case kDlgAddMember:
      SetupAddMember();
      break;
    case kDlgModifyMember:
      SetupModifyMember();
      break;
    case kDlgDescription:
      SetupLibraryDescription();
      break;
    case kDlgPassword:
      SetCaption(Template().caption + " - " +
                 std::filesystem::path(theApp->open_data.file_name).filename().string());
      break;
    default:
      break;
  }
}

void quorinDlg::CmOk() {
  SetCursor(CursorShape::kWait);
  switch (ResourceId()) {
    case kDlgPassword:
      OkLibraryPassword();
      break;
    case kDlgNewGroup:
    case kDlgNewClass:
      OkNewSet();
      break;
    case kDlgModifyGroup:
    case kDlgModifyClass:
      OkModifySet();
      break;
    case kDlgAddToClass:
      OkAddToClass();
      break;
    case kDlgChangePassword:
      OkChangePassword();
      break;
    case kDlgAddMember:
      OkAddMember();
      break;
    case kDlgModifyMember:
      OkModifyMember();
      break;
    case kDlgDescription:
      OkLibraryDescription();
      break;
    default:
      CloseWindow(IDCANCEL);
      break;
  }
  SetCursor(CursorShape::kArrow);
}

void quorinDlg::OkLibraryPassword() {
  theApp->typed_password = GetDlgItemText(kIdPassword, kTypedPasswordMax);
  CloseWindow(IDCANCEL);
}
