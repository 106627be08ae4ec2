/*
 * Picks the window a dialog belongs to and gives the dialog its frame. MakeDialogWindow() also
 * attaches an event filter that watches for minimising and undoes it from the event loop.
 */
#include "platform/window/dialog_window.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/window/qt_convert.h"

namespace {

// Shows a minimised dialog again, with the windows it is transient for.
class KeepShown : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::WindowStateChange && dialog != nullptr &&
        dialog->isMinimized()) {
      // Deferred until the current event has been handled; the dialog may be gone by then, hence
      // the QPointer.
      QTimer::singleShot(0, dialog, [shown = QPointer<QWidget>(dialog)] {
        if (shown == nullptr) return;
        for (QWidget* window = shown->parentWidget(); window != nullptr;
             window = window->parentWidget()) {
          QWidget* top = window->window();
          if (top->isMinimized()) top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
          // Continues from the top-level window, whose parentWidget() is the next owner up, so a
          // chain of nested dialogs is restored as well.
          window = top;
        }
        shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
        shown->show();
        shown->raise();
        shown->activateWindow();
      });
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QWidget* DialogOwnerWindow(QWidget* owner) {
  if (owner != nullptr) return owner->window();
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(top) != nullptr && top->isVisible()) return top;
  }
  return nullptr;
}

void MakeDialogWindow(QWidget& dialog) {
  // Changing the flags hides a visible widget, so this belongs before show().
  dialog.setWindowFlags(kDialogFrame);
  dialog.setWindowState(Qt::WindowNoState);
  // The dialog is the filter's parent and deletes it.
  dialog.installEventFilter(new KeepShown(&dialog));
}
