#include "win/command_dialog.h"

#include "win/app.h"
#include "win/client.h"
#include "win/resource_ids.h"

namespace {
constexpr int kTypedPasswordMax = 12;
}  // namespace

quorinDlg::quorinDlg(TWindow* parent, int dialog_id, quorinMDIClient& client)
    : TDialog(parent, dialog_id), source_(client.ActiveLibraryWindow()) {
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
