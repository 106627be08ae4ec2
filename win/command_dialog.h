// quorinDlg: the command dialog. It records the active library window as its source, and on OK
// does the work of its dialog id, reports it and closes itself with IDCANCEL (unless a check keeps
// it open). A dialog id without work of its own just closes.
#pragma once

#include "platform/window/dialog.h"

class quorinMDIChild;
class quorinMDIClient;

class quorinDlg : public TDialog {
 public:
  quorinDlg(TWindow* parent, int dialog_id, quorinMDIClient& client);

  quorinMDIChild* Source() const { return source_; }

 private:
  void CmOk();
  void OkLibraryPassword();

  quorinMDIChild* source_;
};
