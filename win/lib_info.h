// quorinLibInfo: "Library Information" (dialog 100). Shows the open library's path, creation
// stamp, counts of active and deleted versions and the three maxima of its header; it changes
// nothing.
#pragma once

#include "platform/window/dialog.h"

class quorinLibInfo : public TDialog {
 public:
  explicit quorinLibInfo(TWindow* parent);

 protected:
  void SetupWindow() override;
};
