// Show groups (770), classes (740), group members (640) and class members (540).
#include "win/browse_commands.h"

#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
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
  FillGroupRows(*theApp, window->List(), kSetRowWidth);
}

void ShowClasses(quorinMDIClient& client) {
  quorinMDIChild* window = client.CreateLibraryWindow(kKindClasses);
  FillClassRows(*theApp, window->List(), kSetRowWidth);
}

void ShowGroupMembers(quorinMDIClient& client) {
  std::string line;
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
  quorinMDIChild* window = client.CreateLibraryWindow(kKindGroupMembers);
  window->group_number = client.group_number;
  window->group_name = client.group_name;
  FillModuleRows(*theApp, window->List(), kMembersRowWidth, client.group_number, false);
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
  FillMemberRows(*theApp, window->List(), kMembersRowWidth, 0, klass->number);
}
