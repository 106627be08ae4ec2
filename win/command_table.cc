// Every library command of pomwin, wired in one place: the MDI client's response table, in the
// order of its commands, with the enabler each one has. Commands 701 and 702 ("Extract all") have
// no handler, so they stay disabled.
#include "win/command_table.h"

#include "win/app.h"
#include "win/browse_commands.h"
#include "win/change_commands.h"
#include "win/child.h"
#include "win/client.h"
#include "win/command_dialog.h"
#include "win/group_member_dialog.h"
#include "win/lib_info.h"
#include "win/library_commands.h"
#include "win/messages.h"
#include "win/resource_ids.h"
#include "win/rows.h"
#include "win/viewer.h"

namespace {

bool ActiveKindIn(const quorinMDIClient& client, std::initializer_list<s16> kinds) {
  quorinMDIChild* active = client.ActiveLibraryWindow();
  if (active == nullptr) return false;
  for (s16 kind : kinds) {
    if (active->Kind() == kind) return true;
  }
  return false;
}

// A command that changes the open library: a library opened read-only refuses it with message
// 1021, before any dialog or question.
TEventHandler::Handler Changing(TEventHandler::Handler handler) {
  return [handler = std::move(handler)] {
    if (theApp->HasLibrary() && theApp->library->IsReadOnly()) {
      ShowMessage(1021);
      return;
    }
    handler();
  };
}

}  // namespace

void WireLibraryCommands(quorinMDIClient& client) {
  quorinMDIClient* c = &client;
  auto no_library = [] { return !theApp->HasLibrary(); };
  auto library_open = [] { return theApp->HasLibrary(); };
  auto library_window = [c] { return ActiveKindIn(*c, {kKindLibrary}); };
  auto dialog = [c](int id, bool needs_selection = false) {
    return [c, id, needs_selection] { RunCommandDialog(*c, id, needs_selection); };
  };

  client.OnCommand(
      kCmNewLibrary, [c] { CreateLibrary(*c); }, no_library);
  client.OnCommand(
      kCmOpenLibrary, [c] { OpenLibrary(*c); }, no_library);
  client.OnCommand(kCmDeleteVersion, Changing([c] { DeleteVersion(*c); }), library_window);
  client.OnCommand(kCmModifyEntry, Changing(dialog(kDlgModifyMember, true)), library_window);
  // A member view outlives the library window it was opened from, and so the library: it
  // extracts only while the library it shows is open.
  client.OnCommand(
      kCmExtract, [c] { ExtractMember(*c); },
      [c] {
        return ActiveKindIn(
                   *c, {kKindLibrary, kKindGroupMembers, kKindClassMembers, kKindMemberView}) &&
               c->ActiveLibraryWindow()->ShowsOpenLibrary();
      });
  client.OnCommand(
      kCmView, [c] { ViewMember(*c); },
      [c] {
        return ActiveKindIn(*c, {kKindLibrary, kKindGroupMembers, kKindClassMembers});
      });
  client.OnCommand(kCmAddFiles, Changing([c] { AddFiles(*c); }), library_window);
  client.OnCommand(
      kCmShowGroups, [c] { ShowGroups(*c); }, library_window);
  client.OnCommand(
      kCmShowClasses, [c] { ShowClasses(*c); }, library_window);
  client.OnCommand(
      kCmCompress, [c] { CompressLibrary(*c); }, library_open);
  client.OnCommand(kCmPassword, Changing(dialog(kDlgChangePassword)), library_open);
  client.OnCommand(
      kCmLibraryInfo, [] { quorinLibInfo(theApp->frame).Execute(); }, library_open);
  client.OnCommand(kCmDescription, Changing(dialog(kDlgDescription)), library_open);
  client.OnCommand(kCmNewGroup, Changing(dialog(kDlgNewGroup)));
  client.OnCommand(kCmDeleteGroup, Changing([c] { DeleteGroup(*c); }));
  client.OnCommand(kCmModifyGroup, Changing(dialog(kDlgModifyGroup, true)));
  client.OnCommand(kCmShowGroupMembers, [c] { ShowGroupMembers(*c); });
  client.OnCommand(kCmAddToGroup, Changing([c] { quorinNewGrpMem(theApp->frame, *c).Execute(); }));
  client.OnCommand(kCmRemoveFromGroup, Changing([c] { RemoveFromGroup(*c); }));
  client.OnCommand(kCmNewClass, Changing(dialog(kDlgNewClass)));
  client.OnCommand(kCmDeleteClass, Changing([c] { DeleteClass(*c); }));
  client.OnCommand(kCmModifyClass, Changing(dialog(kDlgModifyClass, true)));
  client.OnCommand(kCmShowClassMembers, [c] { ShowClassMembers(*c); });
  client.OnCommand(kCmAddToClass, Changing(dialog(kDlgAddToClass)));
  client.OnCommand(kCmRemoveFromClass, Changing([c] { RemoveFromClass(*c); }));
}

void RunCommandDialog(quorinMDIClient& client, int dialog_id, bool needs_selection) {
  std::string line;
  if (needs_selection && !client.ReadSelectedLine(kLibraryRowWidth, line)) return;
  quorinDlg dialog(theApp->frame, dialog_id, client);
  dialog.Execute();
}
