/*
 * Puts child windows inside a QMdiArea and ties each TMDIChild to the ChildFrame around it and the
 * ChildCanvas it paints on. Create builds the frame and enters the child in the client's list. A
 * close runs from the frame's closeEvent through Closing, which cleans up and takes the child off
 * that list; the frame's destructor then deletes the child. When the child is deleted first,
 * Forget cuts the frame's pointer to it, so it is not deleted twice. Activating a window makes the
 * main frame merge its menus again.
 */
#include "platform/window/mdi.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <malloc.h>

#include <algorithm>
#include <memory>

#include "platform/window/application.h"
#include "platform/window/qt_convert.h"
#include "platform/window/resources.h"

// The window frame around a child's contents. Closing it runs the child's clean-up; destroying it
// destroys the child object.
class ChildFrame : public QMdiSubWindow {
 public:
  explicit ChildFrame(TMDIChild& owner) : owner_(&owner) { setAttribute(Qt::WA_DeleteOnClose); }
  ~ChildFrame() override {
    TMDIChild* owner = owner_;
    // Cleared before the delete because the child's destructor calls Forget on this same frame.
    owner_ = nullptr;
    delete owner;
    // A window may have held many rows (a viewer of a large member): the memory they took goes
    // back to the system, not only to the allocator.
    malloc_trim(0);
  }
  void Forget() { owner_ = nullptr; }
  TMDIChild* Owner() const { return owner_; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Clean-up comes before Qt handles the close, while the canvas and its controls still exist.
    if (owner_ != nullptr) owner_->Closing();
    QMdiSubWindow::closeEvent(event);
  }
  // Maximised, the contents fill the window; restored, they take their own size again.
  void changeEvent(QEvent* event) override {
    QMdiSubWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || owner_ == nullptr || widget() == nullptr)
      return;
    QWidget* canvas = widget();
    const TWindowAttr& made = owner_->Attr;
    if (made.w <= 0 || made.h <= 0) return;
    if (isMaximized()) {
      // The made size stays the lower limit while the upper one is lifted. Dropping the alignment
      // lets the layout stretch the canvas over the whole frame.
      canvas->setMinimumSize(made.w, made.h);
      canvas->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      if (QLayout* layout = this->layout()) layout->setAlignment(canvas, Qt::Alignment());
    } else {
      canvas->setFixedSize(made.w, made.h);
      if (QLayout* layout = this->layout())
        layout->setAlignment(canvas, Qt::AlignLeft | Qt::AlignTop);
    }
  }

 private:
  TMDIChild* owner_;
};

class ChildCanvas : public QWidget {
 public:
  explicit ChildCanvas(TMDIChild& owner) : owner_(owner) {}

 protected:
  void resizeEvent(QResizeEvent*) override {
    // Contents made at 400 by 300 and stretched to 1000 by 700 report 600 and 400; back at their
    // own size they report 0 and 0. Without a made size there is nothing to measure from.
    if (owner_.Attr.w > 0 && owner_.Attr.h > 0)
      owner_.Grown(std::max(0, width() - owner_.Attr.w), std::max(0, height() - owner_.Attr.h));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Emptied first, so the list holds the texts of one paint and does not grow with each repaint.
    owner_.painted_.clear();
    TDC dc(painter, owner_.painted_);
    owner_.Paint(dc);
  }

 private:
  TMDIChild& owner_;
};

// menus owns the popups; menu_list holds plain pointers to the same menus in the same order, so
// the two must be filled and cleared together.
struct TMDIChild::Sub {
  ChildFrame* frame = nullptr;
  std::vector<std::unique_ptr<QMenu>> menus;
  std::vector<QMenu*> menu_list;
};

std::vector<QMenu*> ChildPopups(TMDIChild* child);

namespace {
TMDIChild* OwnerOf(QMdiSubWindow* window) {
  // A null window, a window of another class and a frame that has forgotten its child all give
  // null.
  auto* frame = dynamic_cast<ChildFrame*>(window);
  return frame != nullptr ? frame->Owner() : nullptr;
}

// The window-menu commands of the system menu, whose prompts the string table holds.
int SystemCommandOf(const QString& text) {
  QString plain = text;
  // Menu texts carry '&' before their shortcut letter: "&Close" becomes "Close" and gives 61536.
  // Texts not listed give 0.
  plain.remove('&');
  if (plain == "Size") return 61440;
  if (plain == "Move") return 61456;
  if (plain == "Minimize") return 61472;
  if (plain == "Maximize") return 61488;
  if (plain == "Close") return 61536;
  return 0;
}
}  // namespace

// --- TMDIClient ---

TMDIClient::TMDIClient() : TWindow(nullptr) {
  auto* area = new QMdiArea;
  AdoptWidget(area);
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [this](QMdiSubWindow*) {
    // The area can activate windows before Attach has set the frame.
    if (frame_ == nullptr) return;
    frame_->MergeMenus();
    if (TApplication* application = TApplication::Current()) application->EnableCommands();
  });
  auto has_children = [this] { return !children_.empty(); };
  OnCommand(
      kCmCascadeChildren, [this] { CascadeInStackingOrder(); }, has_children);
  OnCommand(
      kCmTileChildren, [this] { Area()->tileSubWindows(); }, has_children);
  OnCommand(
      kCmCloseChildren, [this] { Area()->closeAllSubWindows(); }, has_children);
}

TMDIClient::~TMDIClient() {
  // The children go with the area; take it down while this object is whole.
  for (TMDIChild* child : children_) child->sub_->frame->Forget();
  // Each child's destructor calls ChildClosed, which erases from children_. Moving the list out
  // first keeps this loop's iterators valid.
  std::vector<TMDIChild*> children = std::move(children_);
  children_.clear();
  for (TMDIChild* child : children) delete child;
  ReleaseWidget();
}

QMdiArea* TMDIClient::Area() const { return static_cast<QMdiArea*>(Widget()); }

void TMDIClient::Attach(TDecoratedMDIFrame* frame) {
  frame_ = frame;
  // Ctrl+F4 closes the active child window, as in every MDI program.
  auto* close_child = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), frame->MainWindow());
  // With the area as context, Qt drops the connection when the area is destroyed.
  QObject::connect(close_child, &QShortcut::activated, Area(),
                   [this] { Area()->closeActiveSubWindow(); });
}

void TMDIClient::CascadeInStackingOrder() {
  QList<QMdiSubWindow*> windows = Area()->subWindowList(QMdiArea::StackingOrder);
  QMdiSubWindow* active = Area()->activeSubWindow();
  if (active != nullptr) {
    // Each window is raised in turn, so the last in the list ends on top. With A active among A, B
    // and C, the order becomes B, C, A.
    windows.removeAll(active);
    windows.append(active);
  }
  std::size_t place = 0;
  for (QMdiSubWindow* window : windows) {
    // Minimized windows stay where they are and use up no place in the cascade.
    if (window->isMinimized()) continue;
    if (window->isMaximized()) window->showNormal();
    window->move(CascadePlace(place++));
    window->raise();
  }
  if (active != nullptr) Area()->setActiveSubWindow(active);
}

TMDIChild* TMDIClient::CreateChild() {
  TMDIChild* child = InitChild();
  if (child != nullptr) child->Create();
  return child;
}

TMDIChild* TMDIClient::GetActiveMDIChild() const {
  QMdiSubWindow* window = Area()->currentSubWindow();
  if (window == nullptr) window = Area()->activeSubWindow();
  TMDIChild* child = OwnerOf(window);
  // A closing child still exists until Qt deletes its frame, but it must not receive further
  // commands.
  if (child == nullptr || child->IsClosing()) return nullptr;
  return child;
}

std::vector<TMDIChild*> TMDIClient::Children() const { return children_; }

QPoint TMDIClient::CascadePlace(std::size_t earlier) const {
  int step = Area()->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
  // With a 24 pixel title bar the step is 28; a client of 800 by 600 has 600 / 2 / 28 = 10 steps.
  // The window after 3 others goes to (84, 84), the one after 10 back to (0, 0). At least one step
  // is kept, so the remainder below never divides by zero.
  int steps = std::max(1, std::min(Area()->width(), Area()->height()) / 2 / step);
  int at = static_cast<int>(earlier % static_cast<std::size_t>(steps)) * step;
  return QPoint(at, at);
}

void TMDIClient::ChildClosed(TMDIChild* child) {
  // Does nothing when the child is already gone from the list, so both Closing and the destructor
  // may call it.
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

// --- TMDIChild ---

TMDIChild::TMDIChild(TMDIClient& parent, const std::string& title)
    : TWindow(&parent, title), client_(parent), sub_(new Sub) {
  AdoptWidget(new ChildCanvas(*this));
}

TMDIChild::~TMDIChild() {
  client_.ChildClosed(this);
  ReleaseWidget();
  // The frame may outlive the child; without this its destructor would delete the child again.
  if (sub_->frame != nullptr) sub_->frame->Forget();
  delete sub_;
}

// Null until Create has made the frame.
QWidget* TMDIChild::ShownWidget() const { return sub_->frame; }

void TMDIChild::Create() {
  auto* frame = new ChildFrame(*this);
  sub_->frame = frame;
  QWidget* canvas = Widget();
  if (Attr.w > 0 && Attr.h > 0) canvas->setFixedSize(Attr.w, Attr.h);
  frame->setWidget(canvas);
  // A maximized or tiled window is larger than its contents: they stay at its top left.
  if (QLayout* layout = frame->layout()) layout->setAlignment(canvas, Qt::AlignLeft | Qt::AlignTop);
  frame->setWindowTitle(QString::fromStdString(Title()));
  client_.Area()->addSubWindow(frame);
  client_.children_.push_back(this);
  if (TDecoratedMDIFrame* main = client_.Frame()) {
    for (QAction* action : frame->systemMenu()->actions()) {
      int command = SystemCommandOf(action->text());
      // Entries without a known command, such as separators, get no hint.
      if (command == 0) continue;
      QObject::connect(action, &QAction::hovered, frame,
                       [main, command] { main->ShowHint(command); });
    }
  }
  // This child is already in the list, so it is not counted: the third child has 2 before it.
  std::size_t earlier = client_.children_.size() - 1;
  if (Attr.style & kStyleMaximize) {
    frame->showMaximized();
  } else {
    frame->show();
    frame->move(client_.CascadePlace(earlier));
  }
  client_.Area()->setActiveSubWindow(frame);
}

void TMDIChild::SetMenuDescr(const TMenuDescr& descr) {
  menu_descr_ = descr;
  // Destroys the previous popups, so pointers obtained earlier through ChildPopups must not be
  // used after this.
  sub_->menus.clear();
  sub_->menu_list.clear();
  const MenuResource* menu = Resources().Menu(descr.MenuId());
  TDecoratedMDIFrame* main = client_.Frame();
  if (menu == nullptr || main == nullptr) return;
  for (const PopupResource& popup : menu->popups) {
    std::unique_ptr<QMenu> qmenu = main->MakePopupMenu(popup);
    // The plain pointer is taken before the move, which leaves qmenu null.
    sub_->menu_list.push_back(qmenu.get());
    sub_->menus.push_back(std::move(qmenu));
  }
  // An inactive child's popups wait until its window is activated, which merges the menus then.
  if (client_.GetActiveMDIChild() == this) main->MergeMenus();
}

std::vector<QMenu*> ChildPopups(TMDIChild* child) { return child->sub_->menu_list; }

void TMDIChild::SetIcon(int icon_id) {
  if (sub_->frame != nullptr) sub_->frame->setWindowIcon(IconOf(icon_id));
}

void TMDIChild::CloseWindow() {
  if (sub_->frame != nullptr && !closing_) sub_->frame->close();
}

void TMDIChild::SetFocus() {
  if (sub_->frame == nullptr) return;
  client_.Area()->setActiveSubWindow(sub_->frame);
  Widget()->setFocus();
}

void TMDIChild::Closing() {
  if (closing_) return;
  // Set before CleanupWindow, so a CloseWindow call made during clean-up does nothing.
  closing_ = true;
  CleanupWindow();
  client_.ChildClosed(this);
}

std::vector<std::string> TMDIChild::PaintedTexts() {
  // grab renders the canvas at once through paintEvent, which refills painted_.
  if (QWidget* canvas = Widget()) canvas->grab();
  return painted_;
}
