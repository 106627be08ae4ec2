// quorinDlg: the command dialog. It records the active library window as its source, and on OK
// does the work of its dialog id, reports it and closes itself with IDCANCEL (unless a check keeps
// it open). A dialog id without work of its own just closes.
//
// The work of a dialog with more than a line of it stands in a file of its own: changing the
// password (380) in password_dialog.cc, the member dialogs 290 and 270 in member_dialogs.cc, the
// library description (350) in description_dialog.cc.
#pragma once

#include <string>
#include <vector>

#include "engine/base/types.h"
#include "platform/window/dialog.h"

class quorinMDIChild;
class quorinMDIClient;

// A file and the description typed for it in dialog 290, kept while the Add command asks for
// several files, to be added together once every dialog is answered.
struct AnsweredAdd {
  std::string path;
  std::string description;
};
// Adds every answered file with its description in one change, puts their rows in window (when
// there is one) and reports each file that could not be added, as dialog 290 reports one. A
// write that fails puts the whole change back: then no file is added.
void AddAnswered(TWindow* owner, quorinMDIChild* window, const std::vector<AnsweredAdd>& answers);

class quorinDlg : public TDialog {
 public:
  quorinDlg(TWindow* parent, int dialog_id, quorinMDIClient& client);

  quorinMDIChild* Source() const { return source_; }

 protected:
  void SetupWindow() override;

 private:
  void CmOk();
  void OkLibraryPassword();
  void SetupChangePassword();
  void OkChangePassword();
  void SetupAddMember();
  void OkAddMember();
  void SetupModifyMember();
  void OkModifyMember();
  void SetupLibraryDescription();
  void OkLibraryDescription();

  // Groups and classes (set_dialogs.cc): create (620, 490), modify (500, 495), add versions to a
  // class (180).
  void SetupSetDialog();
  void SetupAddToClass();
  void OkNewSet();
  void OkModifySet();
  void OkAddToClass();

  quorinMDIChild* source_;
  std::string set_name_;      // 500: the group's, 495 and 180: the class's
  s32 class_number_ = 0;      // 180
  std::string member_name_;   // 270: the selected row's member name, as read (13 characters)
  std::string version_text_;  // 270: the selected row's version, as read (3 characters)
};
