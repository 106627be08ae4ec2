#include "win/candidate_list.h"

#include "platform/window/dialog.h"
#include "win/app.h"
#include "win/child.h"
#include "win/resource_ids.h"
#include "win/rows.h"

void SetUpCandidateList(TDialog& dialog, int name_id, const std::string& name, TListBox& list) {
  dialog.SetDlgItemText(name_id, name);
  dialog.SetPathText(kIdLibraryPath, theApp->open_data.file_name);
  static const TFont courier{"Courier", 10, 0, 400};
  list.SetFont(courier);
}

int JoinSelectedRows(TListBox& list, quorinMDIChild* source,
                     const std::function<bool(const std::string&)>& join) {
  SetCursor(CursorShape::kWait);
  std::vector<int> selected = list.GetSelIndexes();
  bool joined = false;
  auto join_all = [&] {
    joined = true;
    for (auto index = selected.rbegin(); index != selected.rend(); ++index) {
      std::string row = list.GetString(*index);
      if (row.empty()) continue;
      if (join(row) && source != nullptr) source->List().AddString(row);
    }
    return Result::kOk;
  };
  // One change for the whole choice: one lock, one journal and one sync, not one for each row.
  theApp->library->InOneChange(join_all);
  // A change that could not begin: each join then reports its own failure, as it would alone.
  if (!joined) join_all();
  SetCursor(CursorShape::kArrow);
  return static_cast<int>(selected.size());
}
