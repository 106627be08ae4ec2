#include "tests/platform/dde/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {
const char* const kVariables[] = {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME",
                                  "TMPDIR"};
constexpr uid_t kNobody = 65534;
}  // namespace

Sandbox::Sandbox() {
  fs::create_directory(runtime());
  chmod(runtime().c_str(), 0700);
  fs::create_directories(home());
  fs::create_directories(tmp());
  const fs::path values[] = {runtime(), data(), config(), home(), tmp()};
  for (std::size_t i = 0; i < std::size(kVariables); ++i) {
    const char* earlier = std::getenv(kVariables[i]);
    earlier_.emplace_back(kVariables[i],
                          earlier ? std::optional<std::string>(earlier) : std::nullopt);
    setenv(kVariables[i], values[i].c_str(), 1);
  }
}

Sandbox::~Sandbox() {
  for (const auto& [variable, value] : earlier_) {
    if (value)
      setenv(variable, value->c_str(), 1);
    else
      unsetenv(variable);
  }
}

void Sandbox::MakeProgram(const fs::path& path) {
  fs::create_directories(path.parent_path());
  WriteFile(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
}

fs::path Sandbox::TemporaryRuntimeFolder() const {
  return tmp() / ("pomrel-runtime-" + std::to_string(geteuid()));
}

std::optional<fs::path> Sandbox::PlantTemporaryRuntimeFolder(Planted how) const {
  unsetenv("XDG_RUNTIME_DIR");
  fs::path folder = TemporaryRuntimeFolder();
  if (how == Planted::kAsALink) {
    fs::path elsewhere = root() / "elsewhere";
    fs::create_directory(elsewhere);
    chmod(elsewhere.c_str(), 0700);
    fs::create_directory_symlink(elsewhere, folder);
    return elsewhere;
  }
  fs::create_directory(folder);
  chmod(folder.c_str(), 0777);
  if (how == Planted::kByAnotherUser && chown(folder.c_str(), kNobody, kNobody) != 0) {
    return std::nullopt;
  }
  return folder;
}
