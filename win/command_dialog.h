// quorinDlg: the command dialog. It records the active library window as its source, and on OK
// does the work of its dialog id, reports it and closes itself with IDCANCEL (unless a check keeps
// it open). A dialog id without work of its own just closes.
#pragma once

#include <string>

#include "engine/types.h"
#include "platform/window/dialog.h"

class quorinMDIChild;
class quorinMDIClient;

class quorinDlg : public TDialog {
 public:
  quorinDlg(TWindow* parent, int dialog_id, quorinMDIClient& client);

  quorinMDIChild* Source() const { return source_; }

 protected:
  void SetupWindow() override;

 private:
  void CmOk();
  void OkLibraryPassword();

  // Groups and classes (set_dialogs.cc): create (620, 490), modify (500, 495), add versions to a
  // class (180).
  void SetupSetDialog();
  void SetupAddToClass();
  void OkNewSet();
  void OkModifySet();
  void OkAddToClass();

  quorinMDIChild* source_;
  std::string set_name_;  // 500: the group's, 495 and 180: the class's
  s32 class_number_ = 0;  // 180
};
