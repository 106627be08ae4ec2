// TDialog: a dialog built from a numbered template (resources.h). Controls are reached by id;
// dialog units become pixels with the dialog font's metrics (x times the average character width
// / 4, y times the character height / 8).
//
// Commands: a button's or check box's id reaches the dialog's response table. Without a row there,
// IDOK closes the dialog with IDOK and IDCANCEL (also Escape and the close box) with IDCANCEL.
//
// Execute() runs the dialog modally through the test seam; Create() makes it a modeless window,
// for example the client of a frame.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/window/controls.h"
#include "platform/window/message_box.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"

class TDialog : public TWindow {
 public:
  TDialog(TWindow* parent, int resource_id);
  ~TDialog() override;

  int ResourceId() const { return resource_id_; }
  const DialogTemplate& Template() const { return *template_; }

  // Creates, sets up and runs the dialog modally; returns the result it was closed with.
  int Execute();
  // Creates the dialog as a child of parent_widget (null: a top-level window) and sets it up.
  void Create(QWidget* parent_widget = nullptr);
  // Called once the controls exist; derived dialogs fill their controls here (call the base).
  virtual void SetupWindow() {}

  // Ends the dialog with result.
  void CloseWindow(int result);
  bool IsOpen() const { return open_; }
  int Result() const { return result_; }
  // Called once when a modeless dialog has been closed.
  std::function<void(int result)> on_closed;

  // The command of a click on control id.
  void SendCommand(int id);

  TControl* Control(int id) const;
  TEdit* Edit(int id) const { return dynamic_cast<TEdit*>(Control(id)); }
  TStatic* Static(int id) const { return dynamic_cast<TStatic*>(Control(id)); }
  TCheckBox* CheckBox(int id) const { return dynamic_cast<TCheckBox*>(Control(id)); }
  TButton* Button(int id) const { return dynamic_cast<TButton*>(Control(id)); }
  TListBox* ListBox(int id) const { return dynamic_cast<TListBox*>(Control(id)); }

  // What a user would see wrong in the built dialog: a static text that does not fit its control
  // (cut, or cut at both ends when centred), and a label whose text comes closer to the control
  // to its right than one average character. One description per fault; none when the layout is
  // sound.
  std::vector<std::string> LayoutFaults() const;

  // Shows path in static id: the label and the dialog widen for it up to the screen's width (the
  // dialog's icon, line and buttons move with its right edge); what still does not fit is
  // shortened in the middle, keeping the file name, and the whole path shows on hover.
  // GetDlgItemText() reads the whole path back.
  void SetPathText(int id, const std::string& path);

  // Text of control id (at most max_chars characters when max_chars >= 0).
  std::string GetDlgItemText(int id, int max_chars = -1) const;
  void SetDlgItemText(int id, const std::string& text);

 private:
  void Build(QWidget* parent_widget, bool modal);
  // Makes the dialog by pixels wider; the controls at its right edge follow, the line widens.
  void Widen(int by);
  void DestroyWidgets();

  int resource_id_;
  const DialogTemplate* template_;
  std::map<int, std::unique_ptr<TControl>> controls_;
  std::vector<std::unique_ptr<TControl>> unnamed_controls_;
  std::vector<TControl*> in_order_;  // every control, in template order
  bool open_ = false;
  bool modal_ = false;
  bool running_ = false;  // inside a real modal loop
  int result_ = IDCANCEL;
};
