// View (690): one stored version of a member, line by line, in a member view window.
#include "win/viewer.h"

#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/member_text.h"
#include "win/messages.h"
#include "win/rows.h"

namespace {

// An open member view of the same member and version: among the library window's dependents and
// those of every members window under the groups and classes windows.
quorinMDIChild* OpenView(const std::string& member, const std::string& version) {
  std::vector<quorinMDIChild*> owners;
  if (theApp->library_window != nullptr) owners.push_back(theApp->library_window);
  for (quorinMDIChild* list_window : {theApp->groups_window, theApp->classes_window}) {
    if (list_window == nullptr) continue;
    for (quorinMDIChild* members : list_window->Dependents()) owners.push_back(members);
  }
  for (quorinMDIChild* owner : owners) {
    for (quorinMDIChild* window : owner->Dependents()) {
      if (window->Kind() == kKindMemberView && window->member_name == member &&
          window->version_text == version) {
        return window;
      }
    }
  }
  return nullptr;
}

// Why the version was not shown: its row gone (1023), or warning 1016 in words. The view reads
// through a file of its own, opened by the library's name: kWriteFailed is a name that no longer
// opens (its permissions taken away), or no longer the file loaded.
void ShowNotShown(quorinMDIClient& client, Result status, const std::string& version) {
  if (status == Result::kWriteFailed) {
    ShowSystemError(&client, version, kLibraryUnreadable, "version not shown");
  } else {
    ShowNotChanged(&client, status, version, "the library", "version not shown");
  }
}

}  // namespace

void ViewMember(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(kLibraryRowWidth, line)) return;
  std::string member = RowMember(line);
  std::string version = RowVersionField(line);
  LIBFILE* found = nullptr;
  Result status = theApp->library->Find(member, version.c_str(), kTypeFile, &found);
  if (status != Result::kOk) return ShowNotShown(client, status, VersionInWords(member, version));
  if (quorinMDIChild* open = OpenView(member, version)) {
    open->ShowWindow(kShowNormal);
    open->SetFocus();
    return;
  }
  // The whole version is read once, under the busy cursor, before anything is shown: damaged data
  // are said first. The view reads its rows again as it shows them, from the file as it was.
  std::unique_ptr<VersionReader> reader;
  status = theApp->library->OpenVersionReader(*found, &reader);
  if (status != Result::kOk) return ShowNotShown(client, status, VersionInWords(member, version));
  std::unique_ptr<MemberText> text;
  SetCursor(CursorShape::kWait);
  Result read = MemberText::Read(std::move(reader), &text);
  SetCursor(CursorShape::kArrow);
  if (read == Result::kDamagedData) ShowDamagedVersion(&client, member, found->Version());
  quorinMDIChild* window = client.CreateLibraryWindow(kKindMemberView);
  window->member_name = member;
  window->version_text = version;
  window->List().SetUtf8(text->IsUtf8());
  window->List().ShowRowsFrom(std::move(text));
}
