#include "win/lib_new.h"

#include "engine/library.h"
#include "win/app.h"
#include "win/field_limits.h"
#include "win/messages.h"
#include "win/resource_ids.h"

quorinLibNew::quorinLibNew(TWindow* parent, std::string path)
    : TDialog(parent, kDlgNewLibrary), path_(std::move(path)) {
  OnCommand(kIdNewPasswordBox, [this] { PasswordBoxClicked(); });
  OnCommand(IDOK, [this] { CmOk(); });
}

void quorinLibNew::SetupWindow() {
  TDialog::SetupWindow();
  SetPathText(kIdLibraryPath, path_);
  Edit(kIdNewDescription)->SetTextLimit(kDescriptionLimit);
  Edit(kIdNewPassword)->SetTextLimit(kPasswordLimit);
}

void quorinLibNew::PasswordBoxClicked() {
  Edit(kIdNewPassword)->Show(CheckBox(kIdNewPasswordBox)->IsChecked());
}

void quorinLibNew::CmOk() {
  std::string description = Edit(kIdNewDescription)->ReadField(kDescriptionLimit);
  std::string password;
  if (CheckBox(kIdNewPasswordBox)->IsChecked())
    password = Edit(kIdNewPassword)->ReadField(kPasswordLimit);
  auto status =
      LIBRARY::Create(path_.c_str(), description.c_str(),
                      password.empty() ? nullptr : password.c_str(), theApp->library_options);
  // Only kOk is a library made; kWriteFailed leaves none.
  ShowMessage(status == Result::kOk ? 2002 : 1007);
  CloseWindow(IDCANCEL);
}
