/*
 * Points HOME and three XDG variables at the sandbox's own folders while a Sandbox lives. The
 * environment belongs to the whole process, so child processes that inherit it see the same
 * folders.
 */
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
  // Set explicitly because the umask affects a new folder's mode; XDG requires owner-only access
  // here.
  chmod(runtime().c_str(), 0700);
  fs::create_directories(root() / "home");
  setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
  setenv("XDG_DATA_HOME", data().c_str(), 1);
  setenv("XDG_CONFIG_HOME", config().c_str(), 1);
  setenv("HOME", (root() / "home").c_str(), 1);
}

Sandbox::~Sandbox() {
  for (const char* variable : kVariables) unsetenv(variable);
}

void Sandbox::MakeProgram(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, fs::perms::owner_all);
}

// A file that can't be opened reads as "".
std::string Sandbox::Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}
