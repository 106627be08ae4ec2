#include "win/lib_info.h"

#include <string>

#include "win/app.h"
#include "win/resource_ids.h"

quorinLibInfo::quorinLibInfo(TWindow* parent) : TDialog(parent, kDlgLibraryInfo) {}

void quorinLibInfo::SetupWindow() {
  TDialog::SetupWindow();
  SetPathText(kIdLibraryPath, theApp->open_data.file_name);
  SetDlgItemText(kIdInfoCreated, theApp->creation_stamp);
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
  for (const auto& [id, figure] : figures) SetDlgItemText(id, std::to_string(figure));
}
