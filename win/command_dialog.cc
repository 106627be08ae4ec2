/*
 * Runs a library dialog from the table entry found by its id. The constructor captures the active
 * window, its selected row and the form; SetupWindow() and CmOk() then call that form's steps.
 */
#include "win/command_dialog.h"

#include "win/app.h"
#include "win/child.h"
#include "win/client.h"

namespace {

std::string SelectedRowOf(quorinMDIChild* source) {
  if (source == nullptr) return {};
  int index = source->List().GetSelIndex();
  // A negative index means no row is selected and gives an empty string.
  return index >= 0 ? source->List().GetString(index) : std::string();
}

const DialogForm* FormOf(int dialog_id) {
  for (auto forms :
       {PasswordDialogForms(), DescriptionDialogForms(), LibNewDialogForms(), LibInfoDialogForms(),
        MemberDialogForms(), SetDialogForms(), GroupMemberDialogForms()}) {
    for (const DialogForm& form : forms) {
      if (form.dialog_id == dialog_id) return &form;
    }
  }
  return nullptr;
}

}  // namespace

// selected_row_ is read through source_, so source_ must stay declared before it in the class.
quorinDlg::quorinDlg(TWindow* parent, int dialog_id, quorinMDIClient& client)
    : TDialog(parent, dialog_id),
      source_(client.ActiveLibraryWindow()),
      selected_row_(SelectedRowOf(source_)),
      form_(FormOf(dialog_id)) {
  OnCommand(IDOK, [this] { CmOk(); });
}

void quorinDlg::SetupWindow() {
  TDialog::SetupWindow();
  if (form_ != nullptr && form_->set_up != nullptr) form_->set_up(*this);
}

void quorinDlg::CmOk() {
  bool busy = form_ == nullptr || form_->busy;
  if (busy) SetCursor(CursorShape::kWait);
  if (form_ != nullptr && form_->ok != nullptr) {
    form_->ok(*this);
  } else {
    // Dialog 100, for example, has a form with no OK step and busy false: it closes without the
    // wait cursor.
    CloseWindow(IDCANCEL);
  }
  if (busy) SetCursor(CursorShape::kArrow);
}
