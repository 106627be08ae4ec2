/*
 * Passes a window's showing, state, focus and geometry calls on to the Qt widget it wraps.
 * Caption, visibility and the minimized or maximized state go through ShownWidget(), which a
 * derived class may direct to a frame; focus, repainting and geometry go to Widget(). Either may
 * be null, so each use checks first.
 */
#include "platform/window/window.h"

#include <QPointer>
#include <QScreen>
#include <QWidget>

// QPointer turns null by itself when Qt deletes the widget, for example along with its parent
// widget, so the window does not delete it twice.
struct TWindow::Holder {
  QPointer<QWidget> widget;
};

TWindow::TWindow(TWindow* parent, std::string title)
    : parent_(parent), title_(std::move(title)), holder_(new Holder) {}

TWindow::~TWindow() {
  // Has to run before the holder is deleted, as it reads the widget through it.
  ReleaseWidget();
  delete holder_;
}

void TWindow::SetCaption(const std::string& title) {
  title_ = title;
  if (QWidget* shown = ShownWidget()) shown->setWindowTitle(QString::fromStdString(title));
}

QWidget* TWindow::Widget() const { return holder_->widget.data(); }

void TWindow::AdoptWidget(QWidget* widget) { holder_->widget = widget; }

void TWindow::ReleaseWidget() {
  if (QWidget* widget = holder_->widget.data()) {
    // Cleared first, so that Widget() already gives null while the widget's destructor runs.
    holder_->widget = nullptr;
    delete widget;
  }
}

void TWindow::ShowWindow(int show_command) {
  QWidget* shown = ShownWidget();
  if (shown == nullptr) return;
  switch (show_command) {
    case kShowHide:
      shown->hide();
      break;
    case kShowMinNoActive:
      shown->setAttribute(Qt::WA_ShowWithoutActivating);
      [[fallthrough]];
    case kShowMinimized:
      // A window minimized before it is first shown is mapped as an ordinary one under a window
      // manager; minimized once shown, it starts iconic.
      shown->show();
      // Adds the minimized flag to the present state, so a maximized flag already set is kept.
      shown->setWindowState(shown->windowState() | Qt::WindowMinimized);
      break;
    case kShowMaximized:
      // Without a window manager nothing would enlarge a top-level window; give it the screen.
      if (shown->isWindow() && shown->screen() != nullptr) {
        shown->setGeometry(shown->screen()->availableGeometry());
      }
      shown->showMaximized();
      break;
    default:
      shown->showNormal();
      break;
  }
}

bool TWindow::IsIconic() const {
  QWidget* shown = ShownWidget();
  return shown != nullptr && shown->isMinimized();
}

bool TWindow::IsZoomed() const {
  QWidget* shown = ShownWidget();
  return shown != nullptr && shown->isMaximized();
}

bool TWindow::IsWindowVisible() const {
  QWidget* shown = ShownWidget();
  return shown != nullptr && shown->isVisible();
}

void TWindow::SetFocus() {
  if (QWidget* widget = Widget()) widget->setFocus();
}

void TWindow::Invalidate() {
  if (QWidget* widget = Widget()) widget->update();
}

// For a top-level widget Qt counts the window frame in x and y but not in width and height.
TRect TWindow::GetWindowRect() const {
  QWidget* widget = Widget();
  if (widget == nullptr) return {};
  return TRect{widget->x(), widget->y(), widget->width(), widget->height()};
}
