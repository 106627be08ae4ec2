// Show groups (770), classes (740), group members (640) and class members (540).
#include "win/browse_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/rows.h"

namespace {

// Finds the group or class named in place (the name is folded to capitals).
LIBSET* FindSet(std::string& name, s16 type) {
  LIBSET* set = nullptr;
  // Having no library open and failing to find the name both end as null, so callers have one
  // thing to test. The pointer Find fills in is passed on only with kOk.
  Result status = theApp->library ? theApp->library->Find(name.data(), nullptr, type, &set)
                                  : Result::kNoLibrary;
  return status == Result::kOk ? set : nullptr;
}

void BringForward(quorinMDIChild* window) {
  window->ShowWindow(kShowNormal);
  window->SetFocus();
}

// The rows of window's kind, added to its list.
void AddRows(quorinMDIChild& window) {
  TListBox& list = window.List();
  switch (window.Kind()) {
    case kKindLibrary:
      FillMemberRows(*theApp, list, kLibraryRowWidth, 0, 0);
      break;
    case kKindGroups:
      FillGroupRows(*theApp, list, kSetRowWidth);
      break;
    case kKindClasses:
      FillClassRows(*theApp, list, kSetRowWidth);
      break;
    case kKindGroupMembers:
      // The rows come from window.group_number, which is 0 until ShowGroupMembers sets it, so the
      // number must be in the window before it is filled.
      FillModuleRows(*theApp, list, kMembersRowWidth, window.group_number, false);
      break;
    case kKindClassMembers:
      FillMemberRows(*theApp, list, kMembersRowWidth, 0, window.class_number);
      break;
  }
}

// The same, under the busy cursor: a library of many entries takes a moment.
void FillRows(quorinMDIChild& window) {
  SetCursor(CursorShape::kWait);
  AddRows(window);
  SetCursor(CursorShape::kArrow);
}

}  // namespace

bool RefillLibraryWindow(quorinMDIChild& window) {
  // AddRows has no case for a member view, so going on would clear its list and leave it empty.
  if (window.Kind() == kKindMemberView) return true;
  TListBox& list = window.List();
  int selected = list.GetSelIndex();
  // The row is remembered by its text, copied before the list is cleared, because a refill can
  // move it. If one new row now sorts ahead of it, row 2 comes back as row 3 and the search below
  // finds it there.
  std::string row = selected >= 0 ? list.GetString(selected) : std::string();
  list.ClearList();
  FillRows(window);
  if (selected < 0) return true;
  std::vector<std::string> rows = list.Rows();
  auto found = std::find(rows.begin(), rows.end(), row);
  // Whole rows are compared, so a row whose text changed in any column counts as gone too.
  if (found == rows.end()) return false;
  list.SetSelIndex(static_cast<int>(found - rows.begin()));
  return true;
}

void ShowGroups(quorinMDIClient& client) { FillRows(*client.CreateLibraryWindow(kKindGroups)); }

void ShowClasses(quorinMDIClient& client) { FillRows(*client.CreateLibraryWindow(kKindClasses)); }

void ShowGroupMembers(quorinMDIClient& client) {
  std::string line;
  // ReadSelectedLine has already asked the user to select a row when it fails for want of one.
  if (!client.ReadSelectedLine(kGroupCommandsReadWidth, line)) return;
  client.group_name = RowSetName(line);
  LIBSET* group = FindSet(client.group_name, kTypeGroup);
  if (group == nullptr) return;
  client.group_number = group->number;
  client.window_kind = kKindGroupMembers;
  if (quorinMDIChild* open = client.MembersWindow(kKindGroupMembers, group->number)) {
    BringForward(open);
    return;
  }
  // A new window has number 0 and an empty name. Both are set before FillRows, since the number
  // decides which rows are read.
  quorinMDIChild* window = client.CreateLibraryWindow(kKindGroupMembers);
  window->group_number = client.group_number;
  window->group_name = client.group_name;
  FillRows(*window);
}

void ShowClassMembers(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(kSetRowWidth, line)) return;
  client.class_name = RowSetName(line);
  LIBSET* klass = FindSet(client.class_name, kTypeClass);
  if (klass == nullptr) return;
  client.window_kind = kKindClassMembers;
  if (quorinMDIChild* open = client.MembersWindow(kKindClassMembers, klass->number)) {
    BringForward(open);
    return;
  }
  quorinMDIChild* window = client.CreateLibraryWindow(kKindClassMembers);
  window->class_number = klass->number;
  window->class_name = client.class_name;
  FillRows(*window);
}
