// Folders for tests: a fresh temporary folder of the test's own, and the current directory moved
// into a folder for a while.
#pragma once

#include <filesystem>
#include <string>

// A new folder under the system's temporary folder (TMPDIR when set), named after prefix and
// private to the user (mode 0700); it goes, with everything in it, when the object goes.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The current directory is folder while the object lives, and the earlier one afterwards.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& folder);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path earlier_;
};
