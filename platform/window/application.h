// TApplication: the program object. It owns the Qt application, detects a previous instance,
// holds the start show command, creates the main window and runs the message loop.
//
// Previous instance: another running copy of the same program (by application name) for the same
// user, detected with a lock file in the user's private runtime folder
// (platform/runtime/runtime_folder.h). The lock is held for the object's lifetime; without such a
// folder, or when the lock file cannot be opened, no previous instance is seen.
//
// Show command: "-iconic" on the command line asks for kShowMinNoActive; otherwise kShowNormal.
// The other arguments are kept, in order, for the program (Arguments()).
//
// Command enablers run before a menu opens, after every command and whenever the application
// goes idle, so menus and tool bar buttons follow them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/event_handler.h"

class TFrameWindow;
class QApplication;

class TApplication : public TEventHandler {
 public:
  TApplication(std::string name, int argc, char** argv);
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  const std::string& GetName() const { return name_; }
  bool HasPreviousInstance() const { return previous_instance_; }
  int CmdShow() const { return cmd_show_; }
  void SetCmdShow(int show_command) { cmd_show_ = show_command; }
  // The command-line arguments after the program's name, "-iconic" left out.
  const std::vector<std::string>& Arguments() const { return arguments_; }

  // Creates the main window and shows it with the show command, then runs the message loop until
  // the main window closes or PostQuit is called. Returns the loop's status.
  int Run();
  // The first half of Run: main window created and shown, no loop (tests drive the program).
  void Start();
  void PostQuit(int status);

  TFrameWindow* GetMainWindow() const { return main_window_; }
  void SetMainWindow(TFrameWindow* frame) { main_window_ = frame; }
  // Runs every command enabler of the main window now.
  void EnableCommands();

  // Handles the events waiting, deferred deletions included.
  static void PumpWaitingMessages();
  static TApplication* Current();

 protected:
  virtual void InitMainWindow() {}
  // Runs once the main window is shown, before the message loop.
  virtual void MainWindowShown() {}

 private:
  std::string name_;
  bool previous_instance_ = false;
  int lock_fd_ = -1;
  int cmd_show_;
  std::vector<std::string> arguments_;
  TFrameWindow* main_window_ = nullptr;
  struct Idle;
  std::unique_ptr<Idle> idle_;
};
