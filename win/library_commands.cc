// Create library (810) and Open library (800).
#include "win/library_commands.h"

#include <filesystem>
#include <system_error>

#include "engine/password.h"
#include "engine/storage/file_system.h"
#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/command_dialog.h"
#include "win/data_items.h"
#include "win/field_limits.h"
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

LibraryIdentity IdentityOf(LIBRARY& library) {
  return {library.LoadedFile(), library.Header().creation_time,
          DataValue(library, kDescriptionItem), DataValue(library, kPasswordItem)};
}

// Every operation of the open library works only on the library whose password was checked.
void GuardAccess(LIBRARY& library) {
  library.SetAccessGuard([&library] { return IdentityOf(library) == theApp->checked_library; });
}

// The library's windows close (and the library with them), then the reason is shown.
void CloseLibraryWindows(const std::string& reason) {
  if (theApp->library_window != nullptr) theApp->library_window->CloseWindow();
  theApp->CloseLibrary();
  ShowComposed(theApp->frame, reason, "Warning", MessageBoxButtons::kOk, true);
}

// The file under the library's name no longer loads: gone, a file this user may not read (another
// user's, put there with other permissions), or not a library.
void CloseVanishedLibrary() {
  const std::string path = theApp->open_data.file_name;
  FileSystem& files = *CurrentFileSystem();
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    CloseLibraryWindows(ComposeNumbered(message::kLibraryGone, path.c_str()));
  } else if (files.Examine(path.c_str()) == FileKind::kRegular &&
             files.Open(path.c_str(), "rb") == nullptr) {
    CloseLibraryWindows(ComposeNumbered(message::kLibraryUnreadableNow, path.c_str()));
  } else {
    CloseLibraryWindows(ComposeNumbered(message::kNoLongerALibrary, path.c_str()));
  }
}

// The library under the name is no longer the one the user opened: it is shown only once its
// own password is given.
bool ConfirmReplacedLibrary(quorinMDIClient& client) {
  LIBRARY& library = *theApp->library;
  ReadHeaderTexts(library);
  theApp->creation_stamp = CreationStamp(library.Header().creation_time);
  if (!PasswordAccepted(client, library)) {
    const std::string path = theApp->open_data.file_name;
    CloseLibraryWindows(ComposeNumbered(message::kLibraryReplaced, path.c_str()));
    return false;
  }
  RecordCheckedLibrary();
  for (TMDIChild* child : client.Children()) child->Invalidate();
  return true;
}

// Opens the library whose path the open-library dialog data holds.
void OpenChosenLibrary(quorinMDIClient& client) {
  theApp->CloseLibrary();
  const std::string& path = theApp->open_data.file_name;
  std::unique_ptr<LIBRARY> library;
  if (LIBRARY::Open(path.c_str(), "r+b", library, theApp->library_options) != Result::kOk ||
      !library->IsLoaded()) {
    // A change cut short that this program cannot mend is said as the engine says it.
    Result why = library ? library->NotLoadedStatus() : Result::kNoLibrary;
    std::string recovery = library ? library->RecoveryText(why, path) : "";
    if (!recovery.empty()) {
      ShowNeedsRecovery(theApp->frame, recovery, "the library is not opened");
    } else if (why == Result::kInUse) {
      ShowSystemError(theApp->frame, path, FailureInWords(why), "the library is not opened");
    } else if (!library && CurrentFileSystem()->Examine(path.c_str()) == FileKind::kRegular) {
      ShowSystemError(theApp->frame, path, kLibraryUnreadable, "the library is not opened");
    } else {
      ShowNotALibrary(path);
    }
    return;
  }
  ReadHeaderTexts(*library);
  if (!PasswordAccepted(client, *library)) return;
  theApp->library = std::move(library);
  RecordCheckedLibrary();
  GuardAccess(*theApp->library);
  ++theApp->library_session;
  theApp->creation_stamp = CreationStamp(theApp->library->Header().creation_time);
  theApp->library_window = client.CreateLibraryWindow(kKindLibrary);
  SetCursor(CursorShape::kWait);
  FillMemberRows(*theApp, theApp->library_window->List(), kLibraryRowWidth, 0, 0);
  SetCursor(CursorShape::kArrow);
  if (theApp->library->IsReadOnly()) ShowMessage(message::kOpenedReadOnly);
}

}  // namespace

void CreateLibrary(quorinMDIClient& client) {
  if (!client.ChooseLibraryToWrite("Create Library")) return;
  quorinDlg dialog(theApp->frame, kDlgNewLibrary, client);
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
  if (!error && !std::filesystem::exists(whole, error)) {
    MessageBox(theApp->frame, path + "\n does not exist", "Pomrel", MessageBoxIcon::kExclamation,
               MessageBoxButtons::kOk);
    return;
  }
  if (error || !CanBeChosen(whole)) {
    ShowNotALibrary(path);
    return;
  }
  CompleteFileChoice(theApp->open_data, FileDialogKind::kOpen, {whole});
  OpenChosenLibrary(client);
}

bool KeepReloadedLibrary(quorinMDIClient& client, s32 loads_before) {
  LIBRARY& library = *theApp->library;
  if (!library.IsLoaded()) {
    CloseVanishedLibrary();
    return false;
  }
  if (library.Generation() == loads_before || IdentityOf(library) == theApp->checked_library)
    return true;
  return ConfirmReplacedLibrary(client);
}

void RecordCheckedLibrary() {
  if (theApp->HasLibrary()) theApp->checked_library = IdentityOf(*theApp->library);
}
