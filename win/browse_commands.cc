// Show groups (770), classes (740), group members (640) and class members (540).
#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/commands.h"
#include "win/rows.h"

namespace {

// Finds the group or class named in place (the name is folded to capitals).
LIBSET* FindSet(std::string& name, s16 type) {
  LIBSET* set = nullptr;
  Result status = theApp->library ? theApp->library->Find(name.data(), nullptr, type, &set)
                                  : Result::kNoLibrary;
  return status == Result::kOk ? set : nullptr;
}

void BringForward(quorinMDIChild* window) {
  window->ShowWindow(kShowNormal);
  window->SetFocus();
}

}  // namespace

void ShowGroups(quorinMDIClient& client) {
  quorinMDIChild* window = client.CreateLibraryWindow(kKindGroups);
  theApp->row_width = 48;
  FillGroupRows(*theApp, window->List());
}

void ShowClasses(quorinMDIClient& client) {
  quorinMDIChild* window = client.CreateLibraryWindow(kKindClasses);
  theApp->row_width = 48;
  FillClassRows(*theApp, window->List());
}

void ShowGroupMembers(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(30, line)) return;
  client.group_name = TrimTrailing(RowField(line, 0, 12));
  LIBSET* group = FindSet(client.group_name, kTypeGroup);
  if (group == nullptr) return;
  client.group_number = group->number;
  client.window_kind = kKindGroupMembers;
  if (quorinMDIChild* open = client.MembersWindow(kKindGroupMembers, group->number)) {
    BringForward(open);
    return;
  }
  quorinMDIChild* window = client.CreateLibraryWindow(kKindGroupMembers);
  window->group_number = client.group_number;
  window->group_name = client.group_name;
  theApp->row_width = 52;
  FillModuleRows(*theApp, window->List(), client.group_number, false);
}

void ShowClassMembers(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(48, line)) return;
  client.class_name = TrimTrailing(RowField(line, 0, 12));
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
  theApp->row_width = 52;
  FillMemberRows(*theApp, window->List(), 0, klass->number);
}
