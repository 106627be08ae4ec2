// The multiple-selection lists of "Add Member To Group" (160) and "Add Member To Class" (180):
// the rows that can still join the group or class, in the "Courier" font, and what OK does with
// the rows chosen there.
#pragma once

#include <functional>
#include <string>

#include "engine/base/result.h"

class TDialog;
class TListBox;
class quorinMDIChild;

// Shows the library path (label 230) and the group's or class's name (label name_id), sets the
// row width to that of the members windows and gives the list its font; the caller fills it.
void SetUpCandidateList(TDialog& dialog, int name_id, const std::string& name, TListBox& list);

// What OK did with the rows chosen: how many were selected, and how the one change they joined in
// ended (kOk; otherwise why the library refused it, and no row joined).
struct JoinedRows {
  int selected;
  Result change;
};

// Hands each selected row to join, from the last selected to the first, all in one change; once
// the change is made, each row join accepted is added, as shown, to the list of source (the
// members window the dialog was opened from). With no row selected nothing changes.
JoinedRows JoinSelectedRows(TListBox& list, quorinMDIChild* source,
                            const std::function<bool(const std::string&)>& join);
