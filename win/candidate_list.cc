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

JoinedRows JoinSelectedRows(TListBox& list, quorinMDIChild* source,
                            const std::function<bool(const std::string&)>& join) {
  std::vector<int> selected = list.GetSelIndexes();
  if (selected.empty()) return {0, Result::kOk};
  SetCursor(CursorShape::kWait);
  std::vector<std::string> joined;
  // One change for the whole choice: one lock, one journal and one sync, not one for each row.
  Result change = theApp->library->InOneChange([&] {
    for (auto index = selected.rbegin(); index != selected.rend(); ++index) {
      std::string row = list.GetString(*index);
      if (!row.empty() && join(row)) joined.push_back(row);
    }
    return Result::kOk;
  });
  // The window shows only what the library keeps: nothing of a change refused or put back.
  if (change == Result::kOk && source != nullptr) {
    for (const std::string& row : joined) source->List().AddString(row);
  }
  SetCursor(CursorShape::kArrow);
  return {static_cast<int>(selected.size()), change};
}
