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

// Follows a byte stream to tell whether it is valid UTF-8: well-formed sequences of the shortest
// form, no surrogates, nothing beyond U+10FFFF, and no sequence left open at the end.
class Utf8Check {
 public:
  // Takes the next byte; true when it ends a character (or the text is no longer UTF-8).
  bool Take(unsigned char c) {
    if (!valid_) return true;
    if (need_ > 0) {
      if (c < low_ || c > high_) return Fail();
      low_ = 0x80;
      high_ = 0xBF;
      return --need_ == 0;
    }
    if (c < 0x80) return true;
    if (c < 0xC2 || c > 0xF4) return Fail();
    need_ = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    low_ = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    high_ = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    return false;
  }
  bool Valid() const { return valid_ && need_ == 0; }

 private:
  bool Fail() {
    valid_ = false;
    return true;
  }
  bool valid_ = true;
  int need_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF;
};

// Appends the version's lines: a line feed ends a row, a carriage return is dropped, a tab is one
// blank, and a row ends at 256 characters (counted as UTF-8 while the text is UTF-8, so a
// character is never split). A last line without a line feed is shown too; data cut short by the
// end of the file shows what is there. The rows are shown as UTF-8 when the whole text is, else
// as the single-byte code page. Returns the engine's status of the read.
Result AppendLines(LIBRARY& library, const LIBFILE& version, TListBox& list) {
  std::string row;
  int characters = 0;
  Utf8Check utf8;
  auto end_row = [&] {
    list.AppendString(row);
    row.clear();
    characters = 0;
  };
  Result status = library.ReadVersionData(version, [&](const char* block, s32 count) {
    for (s32 i = 0; i < count; ++i) {
      char c = block[i];
      bool ends_character = utf8.Take(static_cast<unsigned char>(c));
      if (c == '\n') {
        end_row();
        continue;
      }
      if (c == '\r') continue;
      row += c == '\t' ? ' ' : c;
      if (ends_character && ++characters == kRowLength) end_row();
    }
  });
  if (!row.empty()) end_row();
  list.SetUtf8(utf8.Valid());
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
