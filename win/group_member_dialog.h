// quorinNewGrpMem: "Add Member To Group" (160), opened from a group members window. Its list
// offers every member not yet in the group, each by its newest version; OK puts the chosen ones
// into the group and adds their rows to that members window.
#pragma once

#include <string>

#include "engine/base/types.h"
#include "platform/window/dialog.h"

class quorinMDIChild;
class quorinMDIClient;

class quorinNewGrpMem : public TDialog {
 public:
  quorinNewGrpMem(TWindow* parent, quorinMDIClient& client);

 protected:
  void SetupWindow() override;

 private:
  void CmOk();

  quorinMDIChild* source_;
  s32 group_number_ = 0;
  std::string group_name_;
};
