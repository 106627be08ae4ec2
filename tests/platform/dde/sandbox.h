// A private desktop for one test: temporary runtime, data, config and home folders, named by
// XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_CONFIG_HOME and HOME in this process (and so in every
// program it starts) for the sandbox's lifetime; the earlier values come back afterwards.
#pragma once

#include <QTemporaryDir>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();

  std::filesystem::path root() const { return root_.path().toStdString(); }
  std::filesystem::path runtime() const { return root() / "runtime"; }
  std::filesystem::path data() const { return root() / "data"; }
  std::filesystem::path config() const { return root() / "config"; }

  // Makes an executable file (a shell script that does nothing) at path, with its folders.
  static void MakeProgram(const std::filesystem::path& path);

  // The whole content of a file, or "" when it cannot be read.
  static std::string Read(const std::filesystem::path& path);

 private:
  QTemporaryDir root_;
  std::vector<std::pair<const char*, std::optional<std::string>>> earlier_;
};
