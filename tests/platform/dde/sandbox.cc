#include "sandbox.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
const char* const kVariables[] = {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"};
}

Sandbox::Sandbox() {
  fs::create_directory(runtime());
  chmod(runtime().c_str(), 0700);
  fs::create_directories(root() / "home");
  const fs::path values[] = {runtime(), data(), config(), root() / "home"};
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
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, fs::perms::owner_all);
}

std::string Sandbox::Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}
