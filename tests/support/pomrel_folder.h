// A temporary folder in which tests run the real pomrel binary as a subprocess and look at what
// it printed, its exit status and the files it left.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temporary_folder.h"

// How the tests run a command-line program: in folder, with TZ set to time_zone and input as its
// whole standard input; one still running after 5 s is killed and the test fails.
ChildOptions CommandLineRun(const std::string& folder, const std::string& input = "",
                            const std::string& time_zone = "UTC");

inline constexpr const char* kBanner = "Pomrel version 1.2\n";
inline constexpr const char* kCompleted = "--Completed Successfully--  \n";
inline constexpr const char* kOverwriteFile = "File already exists - overwrite ? [ y/n ] ";

// An answer to a yes/no question and whether it lets the command replace its file.
struct Answer {
  const char* input;
  bool overwrites;
};
void PrintTo(const Answer& answer, std::ostream* os);

class PomrelFolder : public ::testing::Test {
 protected:
  // Runs pomrel in the folder with TZ set to time_zone_ (UTC unless a test changes it); input is
  // its whole standard input.
  Transcript Run(const std::vector<std::string>& arguments, const std::string& input = "");
  // Runs pomrel and fails the test unless it printed the banner and ended with status 1.
  Transcript RunOk(const std::vector<std::string>& arguments, const std::string& input = "");

  // Whether RunUnprivileged can run pomrel without root's rights; tests of permissions skip
  // without it.
  static bool CanRunUnprivileged();
  // Runs pomrel like Run, but never as root, so that permission bits apply: as root, the folder
  // and everything in it is given to the user nobody first, and pomrel runs as nobody.
  Transcript RunUnprivileged(const std::vector<std::string>& arguments,
                             const std::string& input = "");

  std::string PathOf(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes);
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void SetModificationTime(const std::string& name, std::time_t when);

  // A library made by pomrel -CREATE=.
  void CreateLibrary(const std::string& name);
  // Adds a file with the given content as the next version of its member.
  void AddVersion(const std::string& library, const std::string& file, const std::string& content);
  // The report that pomrel -LIST= writes for the library.
  std::string Report(const std::string& library);

  const std::string& folder() const { return folder_; }

  std::string time_zone_ = "UTC";
  // Further variables Run() sets in pomrel's environment.
  std::vector<std::pair<std::string, std::string>> environment_;

 private:
  TemporaryFolder temporary_{"pomrel-cli"};
  std::string folder_ = temporary_.path().string();
};
