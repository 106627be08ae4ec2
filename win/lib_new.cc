// "Create A New Library" (103). It creates the library at the path chosen in the file dialog, with
// a description and, when its "Password" box is checked and the field is not empty, a password;
// it reports 2002 or 1007. The new library is not opened.
#include "engine/library.h"
#include "win/app.h"
#include "win/client.h"
#include "win/command_dialog.h"
#include "win/field_limits.h"
#include "win/messages.h"
#include "win/resource_ids.h"

namespace {

const std::string& ChosenPath() { return theApp->client->file_data.file_name; }

void SetUpNewLibrary(quorinDlg& dialog) {
  dialog.SetPathText(kIdLibraryPath, ChosenPath());
  dialog.Edit(kIdNewDescription)->SetTextLimit(kDescriptionLimit);
  dialog.Edit(kIdNewPassword)->SetTextLimit(kPasswordLimit);
  dialog.OnCommand(kIdNewPasswordBox, [&dialog] {
    dialog.Edit(kIdNewPassword)->Show(dialog.CheckBox(kIdNewPasswordBox)->IsChecked());
  });
}

void OkNewLibrary(quorinDlg& dialog) {
  std::string description = dialog.Edit(kIdNewDescription)->ReadField(kDescriptionLimit);
  std::string password;
  if (dialog.CheckBox(kIdNewPasswordBox)->IsChecked())
    password = dialog.Edit(kIdNewPassword)->ReadField(kPasswordLimit);
  auto status =
      LIBRARY::Create(ChosenPath().c_str(), description.c_str(),
                      password.empty() ? nullptr : password.c_str(), theApp->library_options);
  // Only kOk is a library made; kWriteFailed leaves none.
  ShowMessage(status == Result::kOk ? message::kLibraryCreated : message::kLibraryNotCreated);
  dialog.CloseWindow(IDCANCEL);
}

constexpr DialogForm kForms[] = {
    {kDlgNewLibrary, SetUpNewLibrary, OkNewLibrary, false},
};

}  // namespace

std::span<const DialogForm> LibNewDialogForms() { return kForms; }
