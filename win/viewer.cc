// View (690): one stored version of a member, line by line, in a member view window.
#include "win/viewer.h"

#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/messages.h"
#include "win/rows.h"

namespace {

constexpr int kRowLength = 256;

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

// Appends the version's lines: a line feed ends a row, a carriage return is dropped, a tab is one
// blank, and a row ends at 256 characters. A last line without a line feed is shown too; data cut
// short by the end of the file shows what is there. Returns the engine's status of the read.
Result AppendLines(LIBRARY& library, const LIBFILE& version, TListBox& list) {
  char row[kRowLength];
  int row_length = 0;
  auto end_row = [&] {
    list.AppendString(std::string(row, static_cast<std::size_t>(row_length)));
    row_length = 0;
  };
  Result status = library.ReadVersionData(version, [&](const char* block, s32 count) {
    for (s32 i = 0; i < count; ++i) {
      char c = block[i];
      if (c == '\n') {
        end_row();
        continue;
      }
      if (c == '\r') continue;
      row[row_length++] = c == '\t' ? ' ' : c;
      if (row_length == kRowLength) end_row();
    }
  });
  if (row_length > 0) end_row();
  return status;
}

}  // namespace

void ViewMember(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(kLibraryRowWidth, line)) return;
  std::string member = RowMember(line);
  std::string version = RowVersionField(line);
  LIBFILE* found = nullptr;
  if (theApp->library->Find(member, version.c_str(), kTypeFile, &found) != Result::kOk) return;
  if (quorinMDIChild* open = OpenView(member, version)) {
    open->ShowWindow(kShowNormal);
    open->SetFocus();
    return;
  }
  quorinMDIChild* window = client.CreateLibraryWindow(kKindMemberView);
  window->member_name = member;
  window->version_text = version;
  SetCursor(CursorShape::kWait);
  Result read = AppendLines(*theApp->library, *found, window->List());
  SetCursor(CursorShape::kArrow);
  if (read == Result::kDamagedData) {
    ShowDamagedVersion(&client, member, found->Version());
  }
}
