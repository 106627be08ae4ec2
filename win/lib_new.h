// quorinLibNew: "Create A New Library" (dialog 103). It creates the library at the path chosen in
// the file dialog, with a description and, when its "Password" box is checked and the field is
// not empty, a password; it reports 2002 or 1007. The new library is not opened.
#pragma once

#include <string>

#include "platform/window/dialog.h"

class quorinLibNew : public TDialog {
 public:
  quorinLibNew(TWindow* parent, std::string path);

 protected:
  void SetupWindow() override;

 private:
  void PasswordBoxClicked();
  void CmOk();

  std::string path_;
};
