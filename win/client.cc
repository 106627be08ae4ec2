/*
 * Creates the library windows and gives the commands their view of the active one.
 * CreateLibraryWindow stores the kind in window_kind, and InitChild reads it back to make the
 * window and attach it to the one active before. Commands start with ReadSelectedLine, which also
 * records the window they work on in active_window. SetupWindow sets theApp, which the other
 * methods rely on.
 */
#include "win/client.h"

#include "win/app.h"
#include "win/child.h"
#include "win/command_table.h"
#include "win/messages.h"

quorinMDIClient::quorinMDIClient() { WireLibraryCommands(*this); }

void quorinMDIClient::SetupWindow() {
  theApp = static_cast<quorinApp*>(TApplication::Current());
  theApp->groups_window = nullptr;
  theApp->classes_window = nullptr;
  theApp->open_data.flags = kFileMustExist | kFileHideReadOnly | kFileOverwritePrompt;  // 0x1006
  theApp->open_data.filter = "Library Files (*.lib)|*.lib|";
}

quorinMDIChild* quorinMDIClient::ActiveLibraryWindow() const {
  return dynamic_cast<quorinMDIChild*>(GetActiveMDIChild());
}

TMDIChild* quorinMDIClient::InitChild() {
  auto* child = new quorinMDIChild(*this, window_kind);
  // The window active now becomes the owner, and a maximised one makes the new window open
  // maximised too.
  quorinMDIChild* active = ActiveLibraryWindow();
  if (active != nullptr && active->IsZoomed()) child->Attr.style |= kStyleMaximize;
  child->AttachTo(active);
  return child;
}

quorinMDIChild* quorinMDIClient::CreateLibraryWindow(s16 kind) {
  window_kind = kind;
  const WindowKindInfo& info = KindInfo(kind);
  TMenuDescr options(info.menu_id, 0, 0, 0, 1, 0, 0);
  // Only the groups and classes windows are reused. For the other kinds each call makes a new
  // window, so callers look for an open members window first.
  quorinMDIChild* existing = kind == kKindGroups    ? theApp->groups_window
                             : kind == kKindClasses ? theApp->classes_window
                                                    : nullptr;
  if (existing != nullptr) {
    existing->ShowWindow(kShowNormal);
    existing->SetFocus();
    existing->SetMenuDescr(options);
    last_created = existing;
    return existing;
  }
  auto* child = static_cast<quorinMDIChild*>(CreateChild());
  child->SetMenuDescr(options);
  child->SetIcon(info.icon_id);
  if (kind == kKindGroups) theApp->groups_window = child;
  if (kind == kKindClasses) theApp->classes_window = child;
  last_created = child;
  return child;
}

quorinMDIChild* quorinMDIClient::MembersWindow(s16 kind, s32 number) const {
  quorinMDIChild* list_window =
      kind == kKindGroupMembers ? theApp->groups_window : theApp->classes_window;
  if (list_window == nullptr) return nullptr;
  for (quorinMDIChild* window : list_window->Dependents()) {
    // Numbers are compared within one kind only, since a dependent of another kind has 0 in the
    // field it does not use.
    s32 shown = kind == kKindGroupMembers ? window->group_number : window->class_number;
    if (window->Kind() == kind && shown == number) return window;
  }
  return nullptr;
}

bool quorinMDIClient::ReadSelectedLine(int n, std::string& line) {
  quorinMDIChild* active = ActiveLibraryWindow();
  // Set before any test, so after a failure it still names the active window, or is null if there
  // is none.
  active_window = active;
  if (active == nullptr) return false;
  int index = active->List().GetSelIndex();
  std::string text = index >= 0 ? active->List().GetString(index) : std::string();
  if (text.size() > 79) text.resize(79);
  // A row of one character or none counts as no selection. Otherwise at most n characters are
  // handed over, and never more than 79: with n = 52, a row of 90 is cut to 79 and then to 52. On
  // failure line is left as it was.
  if (text.size() <= 1) {
    ShowMessage(message::kSelectFromList);
    return false;
  }
  line = static_cast<int>(text.size()) < n ? text : text.substr(0, static_cast<std::size_t>(n));
  return true;
}

bool quorinMDIClient::ChooseLibraryToWrite(const char* title) {
  file_data.file_name.clear();
  file_data.flags = kFileMustExist | kFileHideReadOnly | kFileOverwritePrompt;  // 0x1006
  file_data.filter = "Lib Files (*.lib)|*.lib";
  // A name typed without an extension becomes a library the Open dialog's filter shows.
  file_data.default_ext = "lib";
  TFileSaveDialog save(this, file_data, title);
  return save.Execute() == IDOK;
}
