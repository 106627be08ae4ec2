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
      ShowMessage(message::kReadOnlyNothingChanged);
      return;
    }
    handler();
  };
}

// Every window of the open library filled again; false when the row selected in the active one
// is gone.
bool RefillWindows(quorinMDIClient& client) {
  bool selection_kept = true;
  for (TMDIChild* child : client.Children()) {
    auto* window = dynamic_cast<quorinMDIChild*>(child);
    if (window == nullptr || !window->ShowsOpenLibrary()) continue;
    if (!RefillLibraryWindow(*window) && window == client.ActiveLibraryWindow())
      selection_kept = false;
  }
  return selection_kept;
}

// A command on the library as it is now: when another program changed the file, the windows show
// it again before the command runs, and a selected row that is gone is reported with message 1023
// instead of acted on (for a command that reads the selected row); a file that is gone, or no
// longer the library the user opened, is dealt with first (KeepReloadedLibrary()); a change cut
// short that pomwin cannot mend stops the command with message 1027. A load during the command, or
// a file that went meanwhile, is dealt with the same way after it.
TEventHandler::Handler Fresh(quorinMDIClient& client, TEventHandler::Handler handler,
                             bool reads_selection) {
  return [&client, handler = std::move(handler), reads_selection] {
    LIBRARY* library = theApp->library.get();
    if (library == nullptr) return handler();
    // Nothing of earlier loads is held between commands: their entries go.
    library->ReleaseEarlierLoads();
    s32 loads = library->Generation();
    std::string recovery = library->RecoveryText(library->Refresh(), theApp->open_data.file_name);
    if (!recovery.empty()) return ShowNeedsRecovery(&client, recovery, "nothing was done");
    if (!KeepReloadedLibrary(client, loads)) return;
    if (library->Generation() != loads) {
      loads = library->Generation();
      if (!RefillWindows(client) && reads_selection) {
        quorinMDIChild* active = client.ActiveLibraryWindow();
        s16 kind = active != nullptr ? active->Kind() : s16{kKindLibrary};
        ShowRowGone(kind == kKindGroupMembers   ? "the group"
                    : kind == kKindClassMembers ? "the class"
                                                : "the library");
        return;
      }
    }
    handler();
    if (theApp->library.get() != library) return;
    if (library->Generation() == loads && library->IsLoaded()) {
      RecordCheckedLibrary();
    } else if (KeepReloadedLibrary(client, loads)) {
      RefillWindows(client);
    }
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

  auto on = [c](int id, TEventHandler::Handler handler, TEventHandler::Enabler enabler = {}) {
    c->OnCommand(id, Fresh(*c, std::move(handler), false), std::move(enabler));
  };
  auto on_row = [c](int id, TEventHandler::Handler handler, TEventHandler::Enabler enabler = {}) {
    c->OnCommand(id, Fresh(*c, std::move(handler), true), std::move(enabler));
  };
  on(
      kCmNewLibrary, [c] { CreateLibrary(*c); }, no_library);
  on(
      kCmOpenLibrary, [c] { OpenLibrary(*c); }, no_library);
  on_row(kCmDeleteVersion, Changing([c] { DeleteVersion(*c); }), library_window);
  on_row(kCmModifyEntry, Changing(dialog(kDlgModifyMember, true)), library_window);
  // A member view outlives the library window it was opened from, and so the library: it
  // extracts only while the library it shows is open.
  on_row(
      kCmExtract, [c] { ExtractMember(*c); },
      [c] {
        return ActiveKindIn(
                   *c, {kKindLibrary, kKindGroupMembers, kKindClassMembers, kKindMemberView}) &&
               c->ActiveLibraryWindow()->ShowsOpenLibrary();
      });
  on_row(
      kCmView, [c] { ViewMember(*c); },
      [c] {
        return ActiveKindIn(*c, {kKindLibrary, kKindGroupMembers, kKindClassMembers});
      });
  on(kCmAddFiles, Changing([c] { AddFiles(*c); }), library_window);
  on(
      kCmShowGroups, [c] { ShowGroups(*c); }, library_window);
  on(
      kCmShowClasses, [c] { ShowClasses(*c); }, library_window);
  on(
      kCmCompress, [c] { CompressLibrary(*c); }, library_open);
  on(kCmPassword, Changing(dialog(kDlgChangePassword)), library_open);
  on(kCmLibraryInfo, dialog(kDlgLibraryInfo), library_open);
  on(kCmDescription, Changing(dialog(kDlgDescription)), library_open);
  on(kCmNewGroup, Changing(dialog(kDlgNewGroup)));
  on_row(kCmDeleteGroup, Changing([c] { DeleteGroup(*c); }));
  on_row(kCmModifyGroup, Changing(dialog(kDlgModifyGroup, true)));
  on_row(kCmShowGroupMembers, [c] { ShowGroupMembers(*c); });
  on(kCmAddToGroup, Changing(dialog(kDlgAddToGroup)));
  on_row(kCmRemoveFromGroup, Changing([c] { RemoveFromGroup(*c); }));
  on(kCmNewClass, Changing(dialog(kDlgNewClass)));
  on_row(kCmDeleteClass, Changing([c] { DeleteClass(*c); }));
  on_row(kCmModifyClass, Changing(dialog(kDlgModifyClass, true)));
  on_row(kCmShowClassMembers, [c] { ShowClassMembers(*c); });
  on(kCmAddToClass, Changing(dialog(kDlgAddToClass)));
  on_row(kCmRemoveFromClass, Changing([c] { RemoveFromClass(*c); }));
}

void RunCommandDialog(quorinMDIClient& client, int dialog_id, bool needs_selection) {
  std::string line;
  if (needs_selection && !client.ReadSelectedLine(kLibraryRowWidth, line)) return;
  quorinDlg dialog(theApp->frame, dialog_id, client);
  dialog.Execute();
}
