// The MDI client (the frame's client area holding child windows) and MDI child windows.
//
// The client answers Cascade (24361), Tile (24362) and Close All (24365), enabled while a child
// window exists. A child window paints through Paint(TDC&) and may hold controls (a list box).
// Closing a child (its close box, Close All, CloseWindow) first calls its CleanupWindow, then
// deletes the child object once Qt has let go of its window.
#pragma once

#include <string>
#include <vector>

#include "platform/window/frame.h"
#include "platform/window/window.h"

class TMDIChild;
class QMdiArea;
class QMenu;
class QPoint;

enum : int { kCmCascadeChildren = 24361, kCmTileChildren = 24362, kCmCloseChildren = 24365 };

class TMDIClient : public TWindow {
 public:
  TMDIClient();
  ~TMDIClient() override;

  // Called once the frame around the client exists.
  virtual void SetupWindow() {}
  // Makes the child InitChild builds, creates its window and returns it.
  TMDIChild* CreateChild();
  // The child the next command works on (the active one), or null.
  TMDIChild* GetActiveMDIChild() const;
  std::vector<TMDIChild*> Children() const;
  TDecoratedMDIFrame* Frame() const { return frame_; }
  QMdiArea* Area() const;
  // Where the window made after earlier others goes: each one title bar lower and further right,
  // starting again at the top left before the client's middle.
  QPoint CascadePlace(std::size_t earlier) const;

 protected:
  virtual TMDIChild* InitChild() { return nullptr; }

 private:
  friend class TMDIChild;
  friend class TDecoratedMDIFrame;
  void Attach(TDecoratedMDIFrame* frame);
  void ChildClosed(TMDIChild* child);
  // Cascades the windows in their stacking order, the active one last and on top, so each title
  // bar shows.
  void CascadeInStackingOrder();
  TDecoratedMDIFrame* frame_ = nullptr;
  std::vector<TMDIChild*> children_;
};

class TMDIChild : public TWindow {
 public:
  TMDIChild(TMDIClient& parent, const std::string& title);
  ~TMDIChild() override;

  TMDIClient& Client() const { return client_; }
  // Makes the window inside the client: contents of Attr.w by Attr.h pixels, maximized when
  // Attr.style holds kStyleMaximize.
  void Create();
  void SetMenuDescr(const TMenuDescr& descr);
  const TMenuDescr& GetMenuDescr() const { return menu_descr_; }
  void SetIcon(int icon_id);
  // Closes the window (as its close box does).
  void CloseWindow();
  void SetFocus() override;
  bool IsClosing() const { return closing_; }

  // Paint draws on this widget; controls are placed on it too.
  QWidget* Canvas() const { return Widget(); }
  // Texts painted by the last paint, in order. Renders the window first.
  std::vector<std::string> PaintedTexts();

 protected:
  virtual void Paint(TDC& dc) { (void)dc; }
  // The window's contents grew (maximised) or came back (restored) by dw and dh pixels beyond
  // the size the window was made with; its controls may follow.
  virtual void Grown(int dw, int dh) {
    (void)dw;
    (void)dh;
  }
  // Runs once when the window closes, before it is taken down.
  virtual void CleanupWindow() {}
  QWidget* ShownWidget() const override;

 private:
  friend class ChildFrame;
  friend class TMDIClient;
  friend std::vector<QMenu*> ChildPopups(TMDIChild* child);
  friend class ChildCanvas;
  void Closing();
  TMDIClient& client_;
  TMenuDescr menu_descr_;
  bool closing_ = false;
  std::vector<std::string> painted_;
  struct Sub;
  Sub* sub_;
};
