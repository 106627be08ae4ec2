// quorinDlg: every dialog of pomwin's library commands. It records the active library window as
// its source and the row selected there, and takes its steps from the form of its dialog id: the
// form sets its fields up when it opens and, on OK, does its work, reports it and closes the
// dialog with IDCANCEL (unless a check keeps it open). A dialog without an OK step just closes.
//
// Each dialog file holds the forms of its dialogs, one table per file: the library's passwords
// (430, 380) in password_dialog.cc, its description (350) in description_dialog.cc, a new library
// (103) in lib_new.cc, library information (100) in lib_info.cc, the member dialogs 290 and 270
// in member_dialogs.cc, groups and classes (620, 490, 500, 495, 180) in set_dialogs.cc and adding
// to a group (160) in group_member_dialog.cc.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/window/dialog.h"

class quorinDlg;
class quorinMDIChild;
class quorinMDIClient;

// One dialog's steps; either may be empty. OK shows the wait cursor while it works, unless busy
// is false: a dialog whose OK does little, or shows the cursor itself around its work only.
struct DialogForm {
  int dialog_id;
  void (*set_up)(quorinDlg& dialog);
  void (*ok)(quorinDlg& dialog);
  bool busy = true;
};

std::span<const DialogForm> PasswordDialogForms();
std::span<const DialogForm> DescriptionDialogForms();
std::span<const DialogForm> LibNewDialogForms();
std::span<const DialogForm> LibInfoDialogForms();
std::span<const DialogForm> MemberDialogForms();
std::span<const DialogForm> SetDialogForms();
std::span<const DialogForm> GroupMemberDialogForms();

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
  // The row selected in the source window when the dialog opened, or empty.
  const std::string& SelectedRow() const { return selected_row_; }

 protected:
  void SetupWindow() override;

 private:
  void CmOk();

  quorinMDIChild* source_;
  std::string selected_row_;
  const DialogForm* form_ = nullptr;
};
