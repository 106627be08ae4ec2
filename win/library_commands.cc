// Create library (810) and Open library (800).
#include "win/library_commands.h"

#include <filesystem>
#include <system_error>

#include "engine/password.h"
#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/command_dialog.h"
#include "win/data_items.h"
#include "win/field_limits.h"
#include "win/lib_new.h"
#include "win/messages.h"
#include "win/resource_ids.h"
#include "win/rows.h"

namespace {

void ShowNotALibrary(const std::string& path) {
  MessageBox(theApp->frame, path + "\n is not a library", "Pomrel", MessageBoxIcon::kExclamation,
             MessageBoxButtons::kOk);
}

void ReadHeaderTexts(LIBRARY& library) {
  std::string description = DataValue(library, kDescriptionItem);
  theApp->description = description.empty() ? std::string(kDescriptionLength, ' ') : description;
  std::string password = DataValue(library, kPasswordItem);
  theApp->password =
      password.empty() ? std::string(kPasswordLength, ' ') : password.substr(0, kPasswordTextMax);
}

// Asks for the password when the library has one; false when it is not given right.
bool PasswordAccepted(quorinMDIClient& client, LIBRARY& library) {
  if (StoredPassword(library).empty()) return true;
  theApp->typed_password.clear();
  quorinDlg dialog(theApp->frame, kDlgPassword, client);
  dialog.Execute();
  return CheckPassword(library, theApp->typed_password.c_str(),
                       TypedPassword::kTrimTrailingBlanks) == PasswordVerdict::kAccepted;
}

// Opens the library whose path the open-library dialog data holds.
void OpenChosenLibrary(quorinMDIClient& client) {
  theApp->CloseLibrary();
  const std::string& path = theApp->open_data.file_name;
  std::unique_ptr<LIBRARY> library;
  if (LIBRARY::Open(path.c_str(), "r+b", library) != Result::kOk || !library->IsLoaded()) {
    ShowNotALibrary(path);
    return;
  }
  ReadHeaderTexts(*library);
  if (!PasswordAccepted(client, *library)) return;
  theApp->library = std::move(library);
  ++theApp->library_session;
  theApp->creation_stamp = CreationStamp(theApp->library->Header().creation_time);
  theApp->library_window = client.CreateLibraryWindow(kKindLibrary);
  SetCursor(CursorShape::kWait);
  FillMemberRows(*theApp, theApp->library_window->List(), kLibraryRowWidth, 0, 0);
  SetCursor(CursorShape::kArrow);
  if (theApp->library->IsReadOnly()) ShowMessage(1020);
}

}  // namespace

void CreateLibrary(quorinMDIClient& client) {
  if (!client.ChooseLibraryToWrite("Create Library")) return;
  quorinLibNew dialog(theApp->frame, client.file_data.file_name);
  dialog.Execute();
}

void OpenLibrary(quorinMDIClient& client) {
  theApp->open_data.file_name.clear();
  TFileOpenDialog open(&client, theApp->open_data, "Open Library");
  if (open.Execute() != IDOK) return;
  OpenChosenLibrary(client);
}

void OpenLibraryFile(quorinMDIClient& client, const std::string& path) {
  std::error_code error;
  std::string whole = std::filesystem::absolute(path, error).lexically_normal().string();
  if (error || !CanBeChosen(whole)) {
    ShowNotALibrary(path);
    return;
  }
  CompleteFileChoice(theApp->open_data, FileDialogKind::kOpen, {whole});
  OpenChosenLibrary(client);
}
