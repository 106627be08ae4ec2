// quorinMDIChild: a library window. It paints one to three header lines and holds one list box of
// rows. Library windows form a tree: each new window is appended to the dependents of the library
// window that was active when it was made, and records that window as its owner.
//
// Closing: the groups and classes windows close all their dependents; the library window closes
// the library and the groups and classes windows, and leaves the member views opened from it open
// without an owner; the other kinds close their own dependents. Every window leaves its owner's
// dependents as it closes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/types.h"
#include "platform/window/controls.h"
#include "platform/window/mdi.h"

class quorinMDIClient;

enum WindowKind : s16 {
  kKindLibrary = 1,
  kKindGroups = 2,
  kKindGroupMembers = 3,
  kKindClasses = 5,
  kKindClassMembers = 6,
  kKindMemberView = 8,
};

struct WindowKindInfo {
  s16 kind;
  const char* title;
  int menu_id;
  int icon_id;
  int list_width;
  int header_lines;
};
const WindowKindInfo& KindInfo(s16 kind);

class quorinMDIChild : public TMDIChild {
 public:
  quorinMDIChild(quorinMDIClient& parent, s16 kind);

  s16 Kind() const { return kind_; }
  // The path of the library the window was made for, shown in its first header line, and whether
  // that library is the one open now (a member view stays when its library closes).
  const std::string& LibraryPath() const { return library_path_; }
  bool ShowsOpenLibrary() const;
  TListBox& List() { return *list_; }
  // Row changes after a command: the selected row goes and no row is selected then; or it is
  // replaced by row, in row's sorted place, and row is selected.
  void RemoveSelectedRow();
  void ReplaceSelectedRow(const std::string& row);
  std::vector<std::string> HeaderLines() const;

  // The window tree.
  quorinMDIChild* Owner() const { return owner_; }
  std::vector<quorinMDIChild*> Dependents() const;
  void AttachTo(quorinMDIChild* owner);

  s32 group_number = 0;
  std::string group_name;
  s32 class_number = 0;
  std::string class_name;
  std::string member_name;
  std::string version_text;

 protected:
  void Paint(TDC& dc) override;
  // The list fills what the window gains when maximised.
  void Grown(int dw, int dh) override;
  void CleanupWindow() override;

 private:
  void Detach();
  void CloseDependents();

  s16 kind_;
  std::string library_path_;
  int library_session_;
  quorinMDIChild* owner_ = nullptr;
  quorinMDIChild* first_dependent_ = nullptr;
  quorinMDIChild* next_dependent_ = nullptr;
  std::unique_ptr<TListBox> list_;
  int list_width_ = 0, list_height_ = 0;  // as made
};

// The font of every library window's list: "Courier", height 10, width 8, normal weight.
const TFont& ListFont();
