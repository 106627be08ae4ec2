#include "platform/runtime/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr mode_t kPrivateMode = 0700;

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 07777) == kPrivateMode;
}

// The value of an environment variable that names an absolute path.
std::optional<std::string> AbsolutePathIn(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return value;
}

// Makes path with mode 0700 unless something is there already; whether it is private decides.
std::optional<std::string> MadePrivate(const std::string& path) {
  mkdir(path.c_str(), kPrivateMode);
  if (!IsPrivateFolder(path)) return std::nullopt;
  return path;
}

// A missing folder is made (without its parents), as Qt makes it when a Qt program starts: were
// it passed over instead, a program that came first would settle on a fallback while the ones
// after it found the folder Qt had made meanwhile.
std::optional<std::string> EnvironmentRuntimeFolder() {
  auto folder = AbsolutePathIn("XDG_RUNTIME_DIR");
  if (!folder) return std::nullopt;
  return MadePrivate(*folder);
}

std::optional<std::string> TemporaryRuntimeFolder() {
  std::string base = AbsolutePathIn("TMPDIR").value_or("/tmp");
  return MadePrivate(base + "/pomrel-runtime-" + std::to_string(geteuid()));
}

// The folders on the way are the user's own, in the user's home: made as needed, with 0700.
std::optional<std::string> HomeRuntimeFolder() {
  auto home = AbsolutePathIn("HOME");
  if (!home) return std::nullopt;
  std::string path = *home;
  for (const char* step : {"/.cache", "/pomrel"}) {
    path += step;
    mkdir(path.c_str(), kPrivateMode);
  }
  return MadePrivate(path + "/run");
}

}  // namespace

std::optional<std::string> PrivateRuntimeFolder() {
  if (auto folder = EnvironmentRuntimeFolder()) return folder;
  if (auto folder = TemporaryRuntimeFolder()) return folder;
  return HomeRuntimeFolder();
}

int OpenPrivateFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}
