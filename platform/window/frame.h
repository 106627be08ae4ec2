// Frames: the decorated frame (one client window: for example a dialog) and the decorated MDI
// frame (an MDI client), with menu descriptors, a control bar of button and separator gadgets and
// a status bar with mode indicators and menu hints.
//
// Routing: a command from a menu item, a tool bar button or an accelerator goes to the active MDI
// child, then the client, then the frame, then the application; the first response table with a
// handler answers it. The same chain decides whether a command is enabled (no handler: disabled).
//
// Menu merging: the frame's menu descriptor assigns the popups of its menu to the six groups
// File, Edit, Container, Object, Window, Help. A group for which the active MDI child's descriptor
// has popups shows the child's popups instead of the frame's.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/font.h"
#include "platform/window/window.h"

class TApplication;
class TMDIClient;
class QAction;
class QMainWindow;
class QMenu;
struct PopupResource;

class TMenuDescr {
 public:
  enum Group { kFile, kEdit, kContainer, kObject, kWindow, kHelp };
  static constexpr int kGroupCount = 6;

  TMenuDescr() = default;
  // The popups of menu resource menu_id, handed out to the groups in order by the counts.
  TMenuDescr(int menu_id, int file, int edit, int container, int object, int window, int help);

  int MenuId() const { return menu_id_; }
  int GroupCount(int group) const { return counts_[group]; }
  bool IsEmpty() const { return menu_id_ == 0; }

 private:
  int menu_id_ = 0;
  std::array<int, kGroupCount> counts_{};
};

// Gadgets of a control bar.
class TGadget {
 public:
  virtual ~TGadget() = default;
};

class TButtonGadget : public TGadget {
 public:
  // A plain command button showing bitmap resource bitmap_id.
  TButtonGadget(int bitmap_id, int command, bool enabled = false)
      : bitmap_id_(bitmap_id), command_(command), enabled_(enabled) {}
  int BitmapId() const { return bitmap_id_; }
  int Command() const { return command_; }
  bool GetEnabled() const;

 private:
  friend class TControlBar;
  int bitmap_id_;
  int command_;
  bool enabled_;
  QAction* action_ = nullptr;
};

class TSeparatorGadget : public TGadget {
 public:
  explicit TSeparatorGadget(int size) : size_(size) {}
  int Size() const { return size_; }

 private:
  int size_;
};

enum class HintMode { kPressHints, kEnterHints };

class TFrameWindow;

class TControlBar {
 public:
  TControlBar(TFrameWindow& frame, const TFont& font);
  ~TControlBar();
  // Takes the gadget.
  void Insert(TGadget* gadget);
  void SetHintMode(HintMode mode) { hint_mode_ = mode; }
  HintMode GetHintMode() const { return hint_mode_; }
  const std::vector<std::unique_ptr<TGadget>>& Gadgets() const { return gadgets_; }

 private:
  friend class TFrameWindow;
  TFrameWindow& frame_;
  HintMode hint_mode_ = HintMode::kPressHints;
  std::vector<std::unique_ptr<TGadget>> gadgets_;
  struct Bar;
  std::unique_ptr<Bar> bar_;
};

// Mode indicator bits.
enum : unsigned { kModeCapsLock = 0x02, kModeNumLock = 0x04, kModeOvertype = 0x10 };

class TStatusBar {
 public:
  TStatusBar(TFrameWindow& frame, bool recessed, unsigned modes, const TFont& font);
  ~TStatusBar();
  // Indicator texts in order ("CAPS", "NUM", "OVR").
  std::vector<std::string> Indicators() const;

 private:
  friend class TFrameWindow;
  struct Bar;
  std::unique_ptr<Bar> bar_;
};

enum class DecorationPlace { kTop, kBottom };

class TFrameWindow : public TWindow {
 public:
  // client: the window in the frame's client area (a dialog, or an MDI client); the frame owns it.
  TFrameWindow(TWindow* parent, const std::string& title, TWindow* client,
               bool track_menu_selection);
  ~TFrameWindow() override;

  TWindow* GetClientWindow() const { return client_; }
  QMainWindow* MainWindow() const;

  void Insert(TControlBar& bar, DecorationPlace place);
  void Insert(TStatusBar& bar, DecorationPlace place);
  void SetMenuDescr(const TMenuDescr& descr);
  void AssignMenu(int menu_id);
  void SetIcon(int icon_id);
  void SetAcceleratorTable(int table_id);
  void SetWorkspaceBackground();
  // The frame fits its size to its client.
  void ShrinkToClient();

  // Closes the frame as its close box does (an MDI frame closes its children first).
  void CloseWindow();

  // The path of a menu click, a button press and an accelerator.
  void SendCommand(int command);
  // Runs the enablers of every menu item and button.
  void EnableCommands();
  // Rebuilds the menu bar from the frame's and the active child's descriptors.
  void MergeMenus();
  // Shows the prompt of command (the string table entry of its number) in the status bar.
  void ShowHint(int command);
  // A menu item (or, with a null menu, a button) that sends command when clicked.
  QAction* MakeCommandAction(const std::string& text, int command, QMenu* menu);
  // A popup of the menu bar with popup's items, its enablers run each time it opens.
  std::unique_ptr<QMenu> MakePopupMenu(const PopupResource& popup);

  // --- What a user sees and does; tests use these ---
  std::vector<std::string> MenuBarTitles() const;
  // Item texts of a popup of the menu bar (separators as empty texts) with their commands.
  std::vector<std::pair<std::string, int>> MenuItems(const std::string& popup_title) const;
  // Opens the popup (its enablers run) and closes it again.
  void OpenMenu(const std::string& popup_title);
  bool MenuItemEnabled(int command) const;
  bool HasMenuItem(int command) const;
  // Clicks the menu item of command (nothing happens while it is disabled).
  void ChooseMenuItem(int command);
  // Opens the popup holding command's item from the menu bar and highlights the item.
  void HoverMenuItem(int command);
  // Closes an open popup, as Escape or a click elsewhere does.
  void CloseMenus();
  // Commands of the tool bar in order, 0 for a separator.
  std::vector<int> ButtonCommands() const;
  bool ButtonEnabled(int command) const;
  void PressButton(int command);
  void HoverButton(int command);
  std::string StatusText() const;

 protected:
  virtual std::vector<TEventHandler*> CommandChain();
  void ShowMain(int show_command);

 private:
  friend class TApplication;
  friend class TControlBar;
  QAction* MenuAction(int command) const;
  QAction* ButtonAction(int command) const;

  TWindow* client_;
  bool track_menu_selection_;
  TMenuDescr menu_descr_;
  TControlBar* control_bar_ = nullptr;
  TStatusBar* status_bar_ = nullptr;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// A decorated frame with one client window (for example a dialog made with Create()).
class TDecoratedFrame : public TFrameWindow {
 public:
  using TFrameWindow::TFrameWindow;
};

class TDecoratedMDIFrame : public TFrameWindow {
 public:
  TDecoratedMDIFrame(const std::string& title, int menu_id, TMDIClient& client,
                     bool track_menu_selection);
  TMDIClient& Client() const;

 protected:
  std::vector<TEventHandler*> CommandChain() override;
};
