// "Library Information" (100). Shows the open library's path, creation stamp, counts of active and
// deleted versions and the three maxima of its header; it changes nothing.
#include <string>

#include "win/app.h"
#include "win/command_dialog.h"
#include "win/resource_ids.h"

namespace {

void SetUpLibraryInfo(quorinDlg& dialog) {
  dialog.SetPathText(kIdLibraryPath, theApp->open_data.file_name);
  dialog.SetDlgItemText(kIdInfoCreated, theApp->creation_stamp);
  if (!theApp->library) return;
  LIBRARY& library = *theApp->library;
  const LibraryHeader& header = library.Header();
  const std::pair<int, s32> figures[] = {
      {kIdInfoActive, library.CountEntries(kTypeFile, EntryState::kActive)},
      {kIdInfoDeleted, library.CountEntries(kTypeFile, EntryState::kDeleted)},
      {kIdInfoMaxActive, header.max_active_count},
      {kIdInfoMaxGroups, header.max_groups_per_module},
      {kIdInfoMaxClasses, header.max_classes_per_module},
  };
  for (const auto& [id, figure] : figures) dialog.SetDlgItemText(id, std::to_string(figure));
}

constexpr DialogForm kForms[] = {
    {kDlgLibraryInfo, SetUpLibraryInfo, nullptr, false},
};

}  // namespace

std::span<const DialogForm> LibInfoDialogForms() { return kForms; }
