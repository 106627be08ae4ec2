// quorinMDIClient: the frame's client area. Every library command arrives here (commands.cc
// wires them); it creates the library windows and remembers which one a command works on.
#pragma once

#include <string>
#include <vector>

#include "engine/base/types.h"
#include "platform/window/file_dialog.h"
#include "platform/window/mdi.h"

class quorinMDIChild;
struct AnsweredAdd;

// The default extension of an extracted member's file name typed without one.
constexpr char kMemberExtension[] = "POM";

class quorinMDIClient : public TMDIClient {
 public:
  quorinMDIClient();

  // The library window that is active now, or null.
  quorinMDIChild* ActiveLibraryWindow() const;
  // The row selected in the active library window, cut to n characters. False, after message
  // 1000 when a window is active, when nothing (or a row of one character) is selected.
  bool ReadSelectedLine(int n, std::string& line);
  // Makes the library window of kind (the groups and classes windows at most once: an existing
  // one is shown, focused and returned). It becomes the last created window.
  quorinMDIChild* CreateLibraryWindow(s16 kind);
  // The open members window (kind 3 or 6) of group or class number, or null: it depends on the
  // groups or the classes window.
  quorinMDIChild* MembersWindow(s16 kind, s32 number) const;
  // Asks for the name of a library file to write in a save dialog titled title; true with the
  // name in the file-dialog data, false when the user cancels.
  bool ChooseLibraryToWrite(const char* title);

  TOpenSaveData file_data{0, "All Files (*.*)|*.*|", "", kMemberExtension, 512};
  s16 window_kind = 1;
  quorinMDIChild* last_created = nullptr;
  quorinMDIChild* active_window = nullptr;
  s32 group_number = 0;
  std::string group_name;
  std::string class_name;
  // While the Add command asks for several files, dialog 290's OK keeps its answer here instead
  // of adding the file.
  std::vector<AnsweredAdd>* answered_adds = nullptr;

 protected:
  void SetupWindow() override;
  TMDIChild* InitChild() override;
};
