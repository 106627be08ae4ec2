// A private desktop for one test: temporary runtime, data, config, home and temporary-files
// folders, named by XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_CONFIG_HOME, HOME and TMPDIR in this
// process (and so in every program it starts) for the sandbox's lifetime; the earlier values come
// back afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path runtime() const { return root() / "runtime"; }
  std::filesystem::path data() const { return root() / "data"; }
  std::filesystem::path config() const { return root() / "config"; }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path tmp() const { return root() / "tmp"; }

  // The runtime folder's fallbacks when XDG_RUNTIME_DIR is not usable: the first in tmp(), the
  // last in home().
  std::filesystem::path TemporaryRuntimeFolder() const;
  std::filesystem::path HomeRuntimeFolder() const { return home() / ".cache/pomrel/run"; }

  // How someone else got to TemporaryRuntimeFolder() before the user's programs.
  enum class Planted {
    kByAnotherUser,  // made by another user (nobody), open to all
    kOpenToOthers,   // the user's own, but open to all
    kAsALink,        // a symbolic link to a private folder of the user's elsewhere
  };
  // Unsets XDG_RUNTIME_DIR and plants the folder; returns where things put "in it" land, or
  // nullopt when the planting is impossible here (another user's folder needs root).
  std::optional<std::filesystem::path> PlantTemporaryRuntimeFolder(Planted how) const;

  // Makes an executable file (a shell script that does nothing) at path, with its folders.
  static void MakeProgram(const std::filesystem::path& path);

 private:
  TemporaryFolder root_{"sandbox"};
  std::vector<std::pair<const char*, std::optional<std::string>>> earlier_;
};
