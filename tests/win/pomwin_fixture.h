// A running pomwin in the test's own temporary folder, driven by command number through the path
// a menu click takes, with every modal interaction answered by the script.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/library.h"
#include "platform/window/dialog.h"
#include "platform/window/test_seam.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"
#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/resource_ids.h"
#include "win/rows.h"

struct MemberVersion {
  std::string name;      // member file name
  std::string contents;  // bytes of this version
};

class PomwinTest : public testing::Test {
 protected:
  PomwinTest();
  ~PomwinTest() override;

  // Sends command as a click on its menu item (or, without one, its tool bar button) does; a
  // disabled item does nothing.
  void Command(int command);
  // Chooses path in the Open dialog; a library with a password gets it typed into dialog 430.
  void OpenLibrary(const std::string& path, const char* typed_password = nullptr);

  // A library made with the engine in the test folder; each version is stored in order.
  std::string MakeLibrary(const std::string& name, const std::vector<MemberVersion>& versions,
                          const char* description = "Demo", const char* password = nullptr);
  // Gives the library at path the group WORK ("Sources") holding group_member and the class REL1
  // ("Release") holding version 1 of class_member.
  static void AddWorkGroupAndRelease(const std::string& path, std::string group_member,
                                     std::string class_member);
  // Runs act as a user without root's rights (nobody) when the test has them, else as it is: files
  // the test took the permissions from cannot be opened either way.
  static void WithoutRootsRights(const std::function<void()>& act);
  // Writes contents as the file name in the test folder; returns its path.
  std::string WriteFile(const std::string& name, const std::string& contents);

  quorinMDIChild* Active() const { return theApp->client->ActiveLibraryWindow(); }
  std::vector<Interaction> Boxes() const { return script_.SeenOf(InteractionKind::kMessageBox); }
  // Sends command, with answer having scripted the questions and dialogs that come before the
  // library is needed, and expects it to end with the warning says: every question and dialog
  // shown, the active window's rows and the file at path as they were.
  void ExpectRefused(int command, const std::function<void()>& answer, const std::string& says,
                     const std::string& path);
  std::vector<quorinMDIChild*> Windows() const;
  // Selects the row of the active window that begins with prefix.
  void SelectRow(const std::string& prefix);

  TemporaryFolder temporary_{std::string("pomwin-test-") +
                             testing::UnitTest::GetInstance()->current_test_info()->name()};
  CurrentDirectory inside_{temporary_.path()};
  std::filesystem::path folder_ = temporary_.path();
  InteractionScript script_;
  std::unique_ptr<ScopedScript> guard_;
  std::unique_ptr<quorinApp> app_;
};
