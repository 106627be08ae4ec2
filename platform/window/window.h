// TWindow: the base of every window of the layer. It carries a response table (TEventHandler),
// a caption, creation attributes and, once created, the Qt widget it wraps.
//
// Show commands follow the old numbering: 0 hide, 1 normal, 2 minimized, 3 maximized, 7 minimized
// without activation, 9 restore.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/event_handler.h"

class QWidget;

enum ShowCommand : int {
  kShowHide = 0,
  kShowNormal = 1,
  kShowMinimized = 2,
  kShowMaximized = 3,
  kShowMinNoActive = 7,
  kShowRestore = 9,
};

enum WindowStyle : std::uint32_t {
  kStyleMaximize = 1u << 0,    // created maximized
  kStyleThickFrame = 1u << 1,  // can be resized by dragging its border
};

struct TRect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct TWindowAttr {
  std::uint32_t style = kStyleThickFrame;
  int x = -1, y = -1, w = 0, h = 0;  // -1 / 0: default placement and size
};

class TWindow : public TEventHandler {
 public:
  explicit TWindow(TWindow* parent, std::string title = {});
  ~TWindow() override;
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  TWindow* Parent() const { return parent_; }
  const std::string& Title() const { return title_; }
  void SetCaption(const std::string& title);

  // The wrapped widget; null before creation and after the widget is gone.
  QWidget* Widget() const;

  void ShowWindow(int show_command);
  bool IsIconic() const;
  bool IsZoomed() const;
  bool IsWindowVisible() const;
  // Gives the window the keyboard focus (a child window also becomes the active one).
  virtual void SetFocus();
  void Invalidate();
  // Place and size in the parent, in pixels.
  TRect GetWindowRect() const;

  TWindowAttr Attr;

 protected:
  // Takes over widget (the window deletes it with itself unless Qt deleted it first).
  void AdoptWidget(QWidget* widget);
  void ReleaseWidget();
  // The widget to show, minimize and maximize (the frame around a child window's contents).
  virtual QWidget* ShownWidget() const { return Widget(); }

 private:
  TWindow* parent_;
  std::string title_;
  struct Holder;
  Holder* holder_;
};
