/*
 * Shows message boxes and sounds beeps through Qt, unless an interaction script is active. The
 * script then receives a description of the box and supplies the answer, or records the beep, and
 * nothing reaches the screen or speaker.
 */
#include "platform/window/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/window/dialog_window.h"
#include "platform/window/test_seam.h"
#include "platform/window/window.h"

namespace {
QMessageBox::Icon QtIcon(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kExclamation:
      return QMessageBox::Warning;
    case MessageBoxIcon::kInformation:
      return QMessageBox::Information;
    case MessageBoxIcon::kStop:
      return QMessageBox::Critical;
    case MessageBoxIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

int MessageBox(TWindow* owner, const std::string& text, const std::string& caption,
               MessageBoxIcon icon, MessageBoxButtons buttons) {
  // The box belongs to the top-level window around the owner's widget. An owner without a widget
  // counts as none.
  QWidget* owner_widget =
      (owner != nullptr && owner->Widget() != nullptr) ? owner->Widget()->window() : nullptr;
  if (InteractionScript* script = ActiveScript()) {
    Interaction box;
    box.kind = InteractionKind::kMessageBox;
    box.caption = caption;
    box.text = text;
    box.icon = icon;
    box.buttons = buttons;
    box.owned = owner_widget != nullptr;
    return script->AnswerMessageBox(box);
  }
  QMessageBox::StandardButtons qt_buttons = buttons == MessageBoxButtons::kOkCancel
                                                ? (QMessageBox::Ok | QMessageBox::Cancel)
                                                : QMessageBox::Ok;
  QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  qt_buttons, DialogOwnerWindow(owner_widget));
  MakeDialogWindow(box);
  int pressed = box.exec();
  // Qt reports closing the box as its escape button: Cancel when there is one, otherwise the sole
  // OK button, so closing an OK-only box returns IDOK.
  return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
}

void MessageBeep(BeepKind kind) {
  if (InteractionScript* script = ActiveScript()) {
    script->RecordBeep(kind);
    return;
  }
  QApplication::beep();
}
