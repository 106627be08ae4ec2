// The library's password: "Change Library Password" (380), its checks in the order a user meets
// them, then the "DATE" item rewritten in place (every refused check leaves the dialog open with
// what was typed); and the password asked when a library opens (430), kept for the caller to check.
#include <filesystem>

#include "engine/password.h"
#include "platform/text/blanks.h"
#include "win/app.h"
#include "win/command_dialog.h"
#include "win/data_items.h"
#include "win/field_limits.h"
#include "win/messages.h"
#include "win/resource_ids.h"

namespace {

constexpr int kTypedPasswordMax = 12;

// The message of the first check the fields fail, or null.
const FixedMessage* FirstFailedCheck(const std::string& old_password,
                                     const std::string& new_password, const std::string& verify,
                                     const std::string& stored) {
  if (old_password.empty() && !stored.empty()) return &message::kOldPasswordMissing;
  if (new_password.empty()) return &message::kNewPasswordMissing;
  if (verify.empty()) return &message::kVerifyMissing;
  if (old_password != stored) return &message::kOldPasswordWrong;
  if (new_password != verify) return &message::kVerifyDiffers;
  return nullptr;
}

void SetUpChangePassword(quorinDlg& dialog) {
  for (int id : {kIdOldPassword, kIdNewPasswordText, kIdVerifyPassword})
    dialog.Edit(id)->SetTextLimit(kPasswordLimit);
}

void OkChangePassword(quorinDlg& dialog) {
  std::string new_password = dialog.Edit(kIdNewPasswordText)->ReadField(kPasswordLimit);
  std::string old_password = dialog.Edit(kIdOldPassword)->ReadField(kPasswordLimit);
  std::string verify = dialog.Edit(kIdVerifyPassword)->ReadField(kPasswordLimit);
  if (const FixedMessage* refused = FirstFailedCheck(old_password, new_password, verify,
                                                     TrimTrailingBlanks(theApp->password))) {
    ShowMessage(*refused);
    return;
  }
  std::string value;
  if (RewriteDataValue(*theApp->library, kPasswordItem, new_password, value) != Result::kOk) {
    ShowMessage(message::kPasswordNotChanged);
  } else {
    theApp->password = value.substr(0, kPasswordTextMax);
    ShowMessage(message::kPasswordChanged);
  }
  dialog.CloseWindow(IDCANCEL);
}

// The caption names the library whose password is asked.
void SetUpLibraryPassword(quorinDlg& dialog) {
  dialog.SetCaption(dialog.Template().caption + " - " +
                    std::filesystem::path(theApp->open_data.file_name).filename().string());
}

void OkLibraryPassword(quorinDlg& dialog) {
  theApp->typed_password = dialog.GetDlgItemText(kIdPassword, kTypedPasswordMax);
  dialog.CloseWindow(IDCANCEL);
}

constexpr DialogForm kForms[] = {
    {kDlgChangePassword, SetUpChangePassword, OkChangePassword},
    {kDlgPassword, SetUpLibraryPassword, OkLibraryPassword},
};

}  // namespace

std::span<const DialogForm> PasswordDialogForms() { return kForms; }
