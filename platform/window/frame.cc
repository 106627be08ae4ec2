/*
 * Builds a main window from menu, string and accelerator resources and routes the commands its
 * controls send. Menu items and tool bar buttons are QActions made by MakeCommandAction, which
 * carry their command number as a property; they and the accelerator shortcuts end in SendCommand,
 * which offers the command to the handlers listed by CommandChain. EnableCommands asks the same
 * chain whether each item and button is enabled, and runs when a popup is about to open.
 * MergeMenus fills the menu bar, group by group, from the frame's own popups and those of the
 * active MDI child.
 */
#include "platform/window/frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "platform/window/application.h"
#include "platform/window/dialog.h"
#include "platform/window/mdi.h"
#include "platform/window/qt_convert.h"
#include "platform/window/resources.h"

namespace {

constexpr const char* kCommandProperty = "command";

// Gives 0 for an action without a command, such as a separator. EnableCommands leaves such actions
// alone, so 0 cannot serve as a command number.
int CommandOf(const QAction* action) {
  QVariant command = action->property(kCommandProperty);
  return command.isValid() ? command.toInt() : 0;
}

// Closing the main window first closes its MDI children, so each runs its own clean-up.
class MainWidget : public QMainWindow {
 public:
  explicit MainWidget(TFrameWindow& frame) : frame_(frame) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (auto* client = dynamic_cast<TMDIClient*>(frame_.GetClientWindow())) {
      client->Area()->closeAllSubWindows();
    }
    event->accept();
  }

 private:
  TFrameWindow& frame_;
};

// Shows a button's prompt as soon as the pointer enters it (enter hints).
class HintFilter : public QObject {
 public:
  // Owned by the widget it watches.
  HintFilter(QObject* watched, TFrameWindow& frame, TControlBar& bar, int command)
      : QObject(watched), frame_(frame), bar_(bar), command_(command) {}
  // Pressing a button shows its prompt in both hint modes, entering it only with kEnterHints;
  // leaving clears the status line in either mode. The base class call returns false, so the
  // button still gets the event.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::Enter && bar_.GetHintMode() == HintMode::kEnterHints) ||
        event->type() == QEvent::MouseButtonPress) {
      frame_.ShowHint(command_);
    } else if (event->type() == QEvent::Leave) {
      frame_.MainWindow()->statusBar()->clearMessage();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TFrameWindow& frame_;
  TControlBar& bar_;
  int command_;
};

// Follows the Caps Lock, Num Lock and Insert keys in the status bar's indicators.
class ModeFilter : public QObject {
 public:
  // Owned by the window it watches.
  ModeFilter(QObject* watched, std::vector<std::pair<int, QLabel*>> indicators)
      : QObject(watched), indicators_(std::move(indicators)) {}
  // A label's enabled state is the indicator: greyed text means off. Each matching key press that
  // reaches the watched window flips it, starting from the off state set by TStatusBar.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      int key = static_cast<QKeyEvent*>(event)->key();
      for (auto& [indicator_key, label] : indicators_) {
        if (indicator_key == key) label->setEnabled(!label->isEnabled());
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::vector<std::pair<int, QLabel*>> indicators_;
};

QKeySequence KeyOf(AcceleratorKey key) {
  switch (key) {
    case AcceleratorKey::kDelete:
      return QKeySequence(Qt::Key_Delete);
    case AcceleratorKey::kShiftDelete:
      return QKeySequence(Qt::SHIFT | Qt::Key_Delete);
    case AcceleratorKey::kCtrlInsert:
      return QKeySequence(Qt::CTRL | Qt::Key_Insert);
    case AcceleratorKey::kShiftInsert:
      return QKeySequence(Qt::SHIFT | Qt::Key_Insert);
    case AcceleratorKey::kCtrlDelete:
      return QKeySequence(Qt::CTRL | Qt::Key_Delete);
    case AcceleratorKey::kAltBackspace:
      return QKeySequence(Qt::ALT | Qt::Key_Backspace);
    case AcceleratorKey::kF3:
      return QKeySequence(Qt::Key_F3);
  }
  return {};
}

}  // namespace

// --- TMenuDescr ---

TMenuDescr::TMenuDescr(int menu_id, int file, int edit, int container, int object, int window,
                       int help)
    : menu_id_(menu_id), counts_{file, edit, container, object, window, help} {}

// --- Gadgets, control bar, status bar ---

bool TButtonGadget::GetEnabled() const {
  // Once the control bar has made an action, that action holds the live state; enabled_ is just
  // the starting value.
  return action_ != nullptr ? action_->isEnabled() : enabled_;
}

// Keeps Qt's tool bar type out of the header. The tool bar is a child of the main window, which
// deletes it; Bar holds a plain pointer.
struct TControlBar::Bar {
  QToolBar* toolbar = nullptr;
};

TControlBar::TControlBar(TFrameWindow& frame, const TFont& font)
    : frame_(frame), bar_(std::make_unique<Bar>()) {
  bar_->toolbar = new QToolBar(frame.MainWindow());
  bar_->toolbar->setMovable(false);
  bar_->toolbar->setFont(ToQtFont(font));
}

// Defined here because unique_ptr can delete Bar only where Bar is a complete type; the same holds
// for TStatusBar.
TControlBar::~TControlBar() = default;

void TControlBar::Insert(TGadget* gadget) {
  gadgets_.emplace_back(gadget);
  if (auto* separator = dynamic_cast<TSeparatorGadget*>(gadget)) {
    (void)separator;
    bar_->toolbar->addSeparator();
    return;
  }
  // A gadget that is no separator is taken for a TButtonGadget without a check, so a new gadget
  // kind needs its own branch before this cast.
  auto* button = static_cast<TButtonGadget*>(gadget);
  // The text is empty because the button shows its bitmap; the null menu makes the main window the
  // action's parent and gives the action a status tip.
  QAction* action = frame_.MakeCommandAction(std::string(), button->Command(), nullptr);
  action->setIcon(QIcon(BitmapPixmap(button->BitmapId())));
  action->setEnabled(button->enabled_);
  bar_->toolbar->addAction(action);
  button->action_ = action;
  if (QWidget* widget = bar_->toolbar->widgetForAction(action)) {
    widget->installEventFilter(new HintFilter(widget, frame_, *this, button->Command()));
  }
}

struct TStatusBar::Bar {
  QStatusBar* status = nullptr;
  std::vector<QLabel*> indicators;
};

TStatusBar::TStatusBar(TFrameWindow& frame, bool recessed, unsigned modes, const TFont& font)
    : bar_(std::make_unique<Bar>()) {
  bar_->status = new QStatusBar(frame.MainWindow());
  bar_->status->setFont(ToQtFont(font));
  std::vector<std::pair<int, QLabel*>> watched;
  const std::tuple<unsigned, const char*, int> kinds[] = {
      {kModeCapsLock, "CAPS", Qt::Key_CapsLock},
      {kModeNumLock, "NUM", Qt::Key_NumLock},
      {kModeOvertype, "OVR", Qt::Key_Insert},
  };
  for (const auto& [mode, text, key] : kinds) {
    // Each mode bit makes one label: modes 0x12 has bits 0x02 and 0x10, so CAPS and OVR appear and
    // NUM is skipped.
    if ((modes & mode) == 0) continue;
    auto* label = new QLabel(text);
    if (recessed) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setEnabled(false);
    bar_->status->addPermanentWidget(label);
    bar_->indicators.push_back(label);
    watched.emplace_back(key, label);
  }
  frame.MainWindow()->installEventFilter(new ModeFilter(frame.MainWindow(), std::move(watched)));
}

TStatusBar::~TStatusBar() = default;

std::vector<std::string> TStatusBar::Indicators() const {
  std::vector<std::string> texts;
  for (QLabel* label : bar_->indicators) texts.push_back(label->text().toStdString());
  return texts;
}

// --- TFrameWindow ---

struct TFrameWindow::Parts {
  MainWidget* main = nullptr;
  std::vector<QMenu*> menus;  // the frame's own popups, in resource order
  std::vector<std::unique_ptr<QMenu>> owned_menus;
  bool shrink_to_client = false;
};

TFrameWindow::TFrameWindow(TWindow* parent, const std::string& title, TWindow* client,
                           bool track_menu_selection)
    : TWindow(parent, title),
      client_(client),
      track_menu_selection_(track_menu_selection),
      parts_(std::make_unique<Parts>()) {
  // Made first, since the caption, the shortcut and a dialog client all need the main window.
  // MainWidget only stores the frame reference here, while the frame is still being built.
  parts_->main = new MainWidget(*this);
  AdoptWidget(parts_->main);
  SetCaption(title);
  // F10 opens the first menu, from which the arrow keys reach every other.
  auto* menu_key = new QShortcut(QKeySequence(Qt::Key_F10), parts_->main);
  QObject::connect(menu_key, &QShortcut::activated, parts_->main, [this] {
    QMenuBar* bar = parts_->main->menuBar();
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
  });
  if (auto* dialog = dynamic_cast<TDialog*>(client)) {
    // The dialog is created as a child of the main window, then fills it. Whatever result it ends
    // with, its closing closes the frame.
    dialog->Create(parts_->main);
    parts_->main->setCentralWidget(dialog->Widget());
    dialog->on_closed = [this](int) { parts_->main->close(); };
  }
}

TFrameWindow::~TFrameWindow() { delete client_; }

QMainWindow* TFrameWindow::MainWindow() const { return parts_->main; }

void TFrameWindow::Insert(TControlBar& bar, DecorationPlace place) {
  // The frame keeps a plain pointer and does not own the bar, so the TControlBar must outlive
  // every later call to EnableCommands and the button methods.
  control_bar_ = &bar;
  parts_->main->addToolBar(
      place == DecorationPlace::kTop ? Qt::TopToolBarArea : Qt::BottomToolBarArea,
      bar.bar_->toolbar);
}

void TFrameWindow::Insert(TStatusBar& bar, DecorationPlace) {
  status_bar_ = &bar;
  parts_->main->setStatusBar(bar.bar_->status);
}

QAction* TFrameWindow::MakeCommandAction(const std::string& text, int command, QMenu* menu) {
  // An item belongs to its popup and is deleted with it; a button's action belongs to the main
  // window.
  auto* action =
      new QAction(QString::fromStdString(text), menu ? static_cast<QObject*>(menu) : parts_->main);
  action->setProperty(kCommandProperty, command);
  // Qt shows an item's status tip while it is highlighted, by mouse or keys, and clears the
  // status line when the highlight leaves; an item without one would clear a prompt shown by
  // hand at once.
  if (track_menu_selection_ || menu == nullptr)
    action->setStatusTip(QString::fromStdString(Resources().String(command)));
  QObject::connect(action, &QAction::triggered, parts_->main,
                   [this, command] { SendCommand(command); });
  return action;
}

std::unique_ptr<QMenu> TFrameWindow::MakePopupMenu(const PopupResource& popup) {
  auto qmenu = std::make_unique<QMenu>(QString::fromStdString(popup.text));
  for (const MenuItemResource& item : popup.items) {
    if (item.text.empty())
      qmenu->addSeparator();
    else
      qmenu->addAction(MakeCommandAction(item.text, item.command, qmenu.get()));
  }
  // Refreshes the whole menu bar and the control bar, not just this popup, before the popup shows.
  QObject::connect(qmenu.get(), &QMenu::aboutToShow, qmenu.get(), [this] { EnableCommands(); });
  return qmenu;
}

void TFrameWindow::AssignMenu(int menu_id) {
  const MenuResource* menu = Resources().Menu(menu_id);
  // menus holds plain pointers into owned_menus, so the two are emptied together. An unknown
  // menu_id leaves the frame with no popups.
  parts_->menus.clear();
  parts_->owned_menus.clear();
  if (menu == nullptr) return;
  for (const PopupResource& popup : menu->popups) {
    std::unique_ptr<QMenu> qmenu = MakePopupMenu(popup);
    parts_->menus.push_back(qmenu.get());
    parts_->owned_menus.push_back(std::move(qmenu));
  }
  // Without a descriptor every popup is counted into the File group: a menu of 5 gives counts 5,
  // 0, 0, 0, 0, 0, so all 5 appear in resource order.
  if (menu_descr_.IsEmpty())
    menu_descr_ = TMenuDescr(menu_id, static_cast<int>(menu->popups.size()), 0, 0, 0, 0, 0);
  MergeMenus();
}

void TFrameWindow::SetMenuDescr(const TMenuDescr& descr) {
  // Stored before AssignMenu runs, which merges the menus by these counts.
  menu_descr_ = descr;
  if (parts_->menus.empty() || descr.MenuId() != 0) AssignMenu(descr.MenuId());
}

// The popups of a menu of descr that fall in group.
static std::vector<QMenu*> PopupsOfGroup(const TMenuDescr& descr, const std::vector<QMenu*>& menus,
                                         int group) {
  // The groups before this one use up the popups ahead of it. With counts 1, 1, 0, 0, 1, 1, group
  // 4 starts at 1 + 1 + 0 + 0 = 2 and takes menus[2]; if only 2 popups exist, the size check
  // leaves the result empty.
  int first = 0;
  for (int g = 0; g < group; ++g) first += descr.GroupCount(g);
  std::vector<QMenu*> result;
  for (int i = first; i < first + descr.GroupCount(group) && i < static_cast<int>(menus.size());
       ++i) {
    result.push_back(menus[i]);
  }
  return result;
}

// MergeMenus cuts this list up by the child's descriptor, so its order must match the counts
// there.
std::vector<QMenu*> ChildPopups(TMDIChild* child);

void TFrameWindow::MergeMenus() {
  QMenuBar* bar = parts_->main->menuBar();
  // Takes the popups off the bar without deleting them; addMenu takes no ownership either, so a
  // popup must be kept alive by its owner while it is on the bar.
  bar->clear();
  TMDIChild* child = nullptr;
  if (auto* client = dynamic_cast<TMDIClient*>(client_)) child = client->GetActiveMDIChild();
  for (int group = 0; group < TMenuDescr::kGroupCount; ++group) {
    std::vector<QMenu*> popups;
    // The choice is made per group: a child with counts 0, 2, 0, 0, 0, 0 replaces just the frame's
    // Edit popups, and the other five groups still come from the frame.
    if (child != nullptr && child->GetMenuDescr().GroupCount(group) > 0) {
      popups = PopupsOfGroup(child->GetMenuDescr(), ChildPopups(child), group);
    } else {
      popups = PopupsOfGroup(menu_descr_, parts_->menus, group);
    }
    for (QMenu* popup : popups) bar->addMenu(popup);
  }
}

void TFrameWindow::SetIcon(int icon_id) {
  parts_->main->setWindowIcon(IconOf(icon_id));
  // The program's icon: dialogs without a window of their own (one shown before the main window)
  // carry it too.
  QApplication::setWindowIcon(IconOf(icon_id));
}

void TFrameWindow::SetAcceleratorTable(int table_id) {
  const AcceleratorResource* table = Resources().Accelerators(table_id);
  if (table == nullptr) return;
  for (const auto& [key, command] : table->keys) {
    // Each call adds shortcuts and removes none. When two enabled shortcuts in a window share a
    // key, Qt reports an ambiguity instead of activating one, so a key must be assigned once.
    auto* shortcut = new QShortcut(KeyOf(key), parts_->main);
    // A copy, since a lambda cannot capture a structured binding before C++20.
    int routed = command;
    QObject::connect(shortcut, &QShortcut::activated, parts_->main,
                     [this, routed] { SendCommand(routed); });
  }
}

void TFrameWindow::SetWorkspaceBackground() {
  if (auto* client = dynamic_cast<TMDIClient*>(client_)) {
    client->Area()->setBackground(QApplication::palette().brush(QPalette::Dark));
  }
}

void TFrameWindow::CloseWindow() { parts_->main->close(); }

// Only sets a flag: ShowMain adjusts the size just before showing the window, so menus and bars
// added up to then count in it.
void TFrameWindow::ShrinkToClient() { parts_->shrink_to_client = true; }

void TFrameWindow::ShowMain(int show_command) {
  if (parts_->shrink_to_client) parts_->main->adjustSize();
  ShowWindow(show_command);
}

std::vector<TEventHandler*> TFrameWindow::CommandChain() {
  return {client_, this, TApplication::Current()};
}

void TFrameWindow::SendCommand(int command) {
  RouteCommand(CommandChain(), command);
  // Enabling is refreshed after the handler has run, since the command may have changed what is
  // allowed.
  if (TApplication* application = TApplication::Current()) application->EnableCommands();
}

void TFrameWindow::EnableCommands() {
  std::vector<TEventHandler*> chain = CommandChain();
  for (QAction* popup : parts_->main->menuBar()->actions()) {
    if (popup->menu() == nullptr) continue;
    for (QAction* item : popup->menu()->actions()) {
      if (int command = CommandOf(item)) item->setEnabled(RouteEnabled(chain, command));
    }
  }
  if (control_bar_ != nullptr) {
    for (QAction* button : control_bar_->bar_->toolbar->actions()) {
      if (int command = CommandOf(button)) button->setEnabled(RouteEnabled(chain, command));
    }
  }
}

void TFrameWindow::ShowHint(int command) {
  parts_->main->statusBar()->showMessage(QString::fromStdString(Resources().String(command)));
}

std::vector<std::string> TFrameWindow::MenuBarTitles() const {
  std::vector<std::string> titles;
  for (QAction* popup : parts_->main->menuBar()->actions())
    titles.push_back(popup->text().toStdString());
  return titles;
}

std::vector<std::pair<std::string, int>> TFrameWindow::MenuItems(
    const std::string& popup_title) const {
  std::vector<std::pair<std::string, int>> items;
  for (QAction* popup : parts_->main->menuBar()->actions()) {
    // Titles are compared as stored, so popup_title must include the & mnemonic mark if the
    // resource has one.
    if (popup->text().toStdString() != popup_title || popup->menu() == nullptr) continue;
    for (QAction* item : popup->menu()->actions()) {
      items.emplace_back(item->isSeparator() ? std::string() : item->text().toStdString(),
                         CommandOf(item));
    }
  }
  return items;
}

void TFrameWindow::OpenMenu(const std::string& popup_title) {
  for (QAction* popup : parts_->main->menuBar()->actions()) {
    if (popup->text().toStdString() == popup_title && popup->menu() != nullptr) {
      // Only the signal is sent: the enablers run as they would on opening, but no popup appears
      // on the screen.
      emit popup->menu()->aboutToShow();
    }
  }
}

QAction* TFrameWindow::MenuAction(int command) const {
  for (QAction* popup : parts_->main->menuBar()->actions()) {
    if (popup->menu() == nullptr) continue;
    for (QAction* item : popup->menu()->actions()) {
      // The first match in menu bar order wins. Only popups now on the bar are searched, so an
      // item of a frame popup replaced by a child's group is not found.
      if (CommandOf(item) == command) return item;
    }
  }
  return nullptr;
}

QAction* TFrameWindow::ButtonAction(int command) const {
  if (control_bar_ == nullptr) return nullptr;
  for (QAction* button : control_bar_->bar_->toolbar->actions()) {
    if (CommandOf(button) == command) return button;
  }
  return nullptr;
}

bool TFrameWindow::HasMenuItem(int command) const { return MenuAction(command) != nullptr; }

bool TFrameWindow::MenuItemEnabled(int command) const {
  QAction* action = MenuAction(command);
  return action != nullptr && action->isEnabled();
}

void TFrameWindow::ChooseMenuItem(int command) {
  QAction* action = MenuAction(command);
  if (action == nullptr) return;
  // No popup was opened, so aboutToShow has not refreshed the item; without this call, trigger
  // would act on an old enabled state.
  EnableCommands();
  action->trigger();
}

void TFrameWindow::HoverMenuItem(int command) {
  QMenuBar* bar = parts_->main->menuBar();
  for (QAction* popup : bar->actions()) {
    QMenu* menu = popup->menu();
    if (menu == nullptr) continue;
    for (QAction* item : menu->actions()) {
      if (CommandOf(item) != command) continue;
      bar->setActiveAction(popup);  // opens the popup from the menu bar, as a click does
      menu->setActiveAction(item);  // highlights the item, as the pointer or the arrow keys do
      return;
    }
  }
}

void TFrameWindow::CloseMenus() {
  for (QAction* popup : parts_->main->menuBar()->actions()) {
    if (popup->menu() != nullptr && popup->menu()->isVisible()) popup->menu()->close();
  }
}

std::vector<int> TFrameWindow::ButtonCommands() const {
  std::vector<int> commands;
  if (control_bar_ == nullptr) return commands;
  for (QAction* button : control_bar_->bar_->toolbar->actions())
    commands.push_back(CommandOf(button));
  return commands;
}

bool TFrameWindow::ButtonEnabled(int command) const {
  QAction* action = ButtonAction(command);
  return action != nullptr && action->isEnabled();
}

void TFrameWindow::PressButton(int command) {
  QAction* action = ButtonAction(command);
  if (action == nullptr) return;
  // A separator's widget is no QToolButton, so the cast gives null for it. click does nothing on a
  // disabled button.
  if (auto* button =
          qobject_cast<QToolButton*>(control_bar_->bar_->toolbar->widgetForAction(action))) {
    button->click();
  }
}

void TFrameWindow::HoverButton(int command) {
  QAction* action = ButtonAction(command);
  if (action == nullptr) return;
  QWidget* button = control_bar_->bar_->toolbar->widgetForAction(action);
  QPointF inside(2, 2);
  QEnterEvent enter(inside, inside, button->mapToGlobal(inside));
  // sendEvent delivers at once and passes through HintFilter, so in kEnterHints mode the prompt is
  // already set when this returns.
  QApplication::sendEvent(button, &enter);
}

std::string TFrameWindow::StatusText() const {
  return parts_->main->statusBar()->currentMessage().toStdString();
}

// --- TDecoratedMDIFrame ---

TDecoratedMDIFrame::TDecoratedMDIFrame(const std::string& title, int menu_id, TMDIClient& client,
                                       bool track_menu_selection)
    : TFrameWindow(nullptr, title, &client, track_menu_selection) {
  MainWindow()->setCentralWidget(client.Area());
  client.Attach(this);
  // AssignMenu ends in MergeMenus, which asks the client for its active child, so the client must
  // be able to answer that before its SetupWindow has run.
  AssignMenu(menu_id);
  client.SetupWindow();
}

TMDIClient& TDecoratedMDIFrame::Client() const {
  return *static_cast<TMDIClient*>(GetClientWindow());
}

std::vector<TEventHandler*> TDecoratedMDIFrame::CommandChain() {
  TMDIChild* child = Client().GetActiveMDIChild();
  return {child, &Client(), this, TApplication::Current()};
}
