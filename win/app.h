// quorinApp: pomwin's application object and program-wide state. It holds at most one open
// library; the library window owns its lifetime (closing that window closes the library), and
// whichever of that window, Exit or this object's destruction comes first closes it, once.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/library.h"
#include "platform/window/application.h"
#include "platform/window/file_dialog.h"
#include "platform/window/frame.h"

class quorinMDIChild;
class quorinMDIClient;

// What the user's password check was made against: the file, its creation time, description and
// password. Another file under the library's name, or the same file with another of these, is no
// longer the library the user opened.
struct LibraryIdentity {
  FileIdentity file;
  s32 created = 0;
  std::string description;
  std::string password;
  bool operator==(const LibraryIdentity& other) const = default;
};

class quorinApp : public TApplication {
 public:
  quorinApp(int argc, char** argv);
  ~quorinApp() override;

  bool HasLibrary() const { return library != nullptr; }
  // Closes the open library, if any, and forgets it.
  void CloseLibrary();

  TOpenSaveData open_data{0, ""};  // its file name is the path of the open library
  std::unique_ptr<LIBRARY> library;
  // For every library pomwin opens or creates, from POMREL_SYNC and POMREL_LOCK_WAIT_MS.
  LibraryOptions library_options;
  // Counts the libraries opened; a window records the one it was made for, so a member view that
  // outlives its library never works on the next one.
  int library_session = 0;
  quorinMDIChild* library_window = nullptr;
  quorinMDIChild* groups_window = nullptr;
  quorinMDIChild* classes_window = nullptr;
  std::string description;     // 28 characters, blank-filled
  std::string password;        // the stored password, or 13 blanks
  std::string typed_password;  // what the password dialog took, at most 12 characters
  std::string creation_stamp;
  // The open library as its password was checked; no operation works on a file that differs.
  LibraryIdentity checked_library;

  TDecoratedMDIFrame* frame = nullptr;
  quorinMDIClient* client = nullptr;
  std::array<TButtonGadget*, 14> buttons{};

 protected:
  void InitMainWindow() override;
  // A library named on the command line is opened as File, Open opens it.
  void MainWindowShown() override;

 private:
  void Exit();
  std::unique_ptr<TStatusBar> status_bar_;
  std::unique_ptr<TControlBar> control_bar_;
};

// The program-wide reference every command handler reaches the application through; the MDI
// client sets it when its window is set up.
extern quorinApp* theApp;

// The program entry: refuses a second running copy, else runs the application.
int RunPomwin(int argc, char** argv);
