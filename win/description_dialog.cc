// "Change Library Description" (350): the "DESCRIPTION" item rewritten in place; the library
// window's header line follows it.
#include "win/app.h"
#include "win/child.h"
#include "win/command_dialog.h"
#include "win/data_items.h"
#include "win/field_limits.h"
#include "win/messages.h"
#include "win/resource_ids.h"

namespace {

void SetUpLibraryDescription(quorinDlg& dialog) {
  dialog.Edit(kIdLibraryText)->SetTextLimit(kDescriptionLimit);
}

void OkLibraryDescription(quorinDlg& dialog) {
  std::string description = dialog.Edit(kIdLibraryText)->ReadField(kDescriptionLimit);
  // Returning without CloseWindow() keeps the dialog open, so the user can type a description and
  // press OK again.
  if (description.empty()) {
    ShowComposed(&dialog, ComposeNumbered(message::kEnterDescription), "Prompt",
                 MessageBoxButtons::kOk, true);
    return;
  }
  std::string value;
  // The library is used unchecked because the command is enabled only while one is open. The
  // description is also part of the identity in checked_library, which Fresh() records again after
  // the command.
  if (RewriteDataValue(*theApp->library, kDescriptionItem, description, value) != Result::kOk) {
    ShowMessage(message::kDescriptionNotChanged);
  } else {
    // Takes the value read back from the item, not the typed text, so the program shows what the
    // library holds.
    theApp->description = value;
    if (theApp->library_window != nullptr) theApp->library_window->Invalidate();
    ShowMessage(message::kDescriptionChanged);
  }
  // Reached after success and failure alike: a failed write also ends the dialog.
  dialog.CloseWindow(IDCANCEL);
}

constexpr DialogForm kForms[] = {
    {kDlgDescription, SetUpLibraryDescription, OkLibraryDescription},
};

}  // namespace

std::span<const DialogForm> DescriptionDialogForms() { return kForms; }
