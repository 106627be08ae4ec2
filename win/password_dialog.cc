// "Change Library Password" (380): the checks in the order a user meets them, then the "DATE"
// item rewritten in place. Every refused check leaves the dialog open with what was typed.
#include "engine/password.h"
#include "platform/text/blanks.h"
#include "win/app.h"
#include "win/command_dialog.h"
#include "win/data_items.h"
#include "win/field_limits.h"
#include "win/messages.h"
#include "win/resource_ids.h"

namespace {

// The number of the first check the fields fail, or 0.
int FirstFailedCheck(const std::string& old_password, const std::string& new_password,
                     const std::string& verify, const std::string& stored) {
  if (old_password.empty() && !stored.empty()) return 1008;
  if (new_password.empty()) return 1009;
  if (verify.empty()) return 1010;
  if (old_password != stored) return 1011;
  if (new_password != verify) return 1012;
  return 0;
}

}  // namespace

void quorinDlg::SetupChangePassword() {
  for (int id : {kIdOldPassword, kIdNewPasswordText, kIdVerifyPassword})
    Edit(id)->SetTextLimit(kPasswordLimit);
}

void quorinDlg::OkChangePassword() {
  std::string new_password = Edit(kIdNewPasswordText)->ReadField(kPasswordLimit);
  std::string old_password = Edit(kIdOldPassword)->ReadField(kPasswordLimit);
  std::string verify = Edit(kIdVerifyPassword)->ReadField(kPasswordLimit);
  if (int refused = FirstFailedCheck(old_password, new_password, verify,
                                     TrimTrailingBlanks(theApp->password))) {
    ShowMessage(refused);
    return;
  }
  std::string value;
  if (RewriteDataValue(*theApp->library, kPasswordItem, new_password, value) != Result::kOk) {
    ShowMessage(1013);
  } else {
    theApp->password = value.substr(0, kPasswordTextMax);
    ShowMessage(2003);
  }
  CloseWindow(IDCANCEL);
}
