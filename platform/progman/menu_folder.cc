/*
 * Walks from a base folder down to a menu folder one descriptor at a time, checks owner and write
 * rights at each step, and hands out a handle that can be moved but not copied. Open and
 * OpenExisting differ only in the flag they give OpenPath, which decides whether missing folders
 * are made or reported as absent. Later work resolves names against the descriptor; the stored
 * path serves messages and callers that ask for it.
 */
#include "platform/progman/menu_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Replace starts its temporary names with this and RemoveLitter deletes by it, so both must use
// the same text. The leading dot also keeps a leftover out of a group's menu, since WriteMenu
// skips such names.
constexpr const char* kTemporaryPrefix = ".progman-new-";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

std::string Reason(int error) { return std::strerror(error); }

// A group whose write right others share: any but the user's own group with no other member.
bool IsOwnGroup(gid_t gid) {
  if (gid != getegid()) return false;
  const passwd* user = getpwuid(geteuid());
  const group* own = getgrgid(gid);
  // A user or group that the account database does not know counts as shared, so a folder that its
  // group may write in is then refused.
  if (user == nullptr || own == nullptr) return false;
  for (char** member = own->gr_mem; *member != nullptr; ++member) {
    if (std::strcmp(*member, user->pw_name) != 0) return false;
  }
  return true;
}

// Why the open folder fd is no place to write in; empty when it is one.
std::string UnsafeBecause(int fd) {
  // Asks the open descriptor, not the path, so the answer is about the very folder that is used
  // afterwards.
  struct stat info {};
  if (fstat(fd, &info) != 0) return Reason(errno);
  if (info.st_uid != geteuid()) {
    return "it belongs to user " + std::to_string(info.st_uid) + ", not to this user";
  }
  if ((info.st_mode & S_IWOTH) != 0) return "every user may write in it";
  // Mode 0755 passes without a look at the group. With 0775 the group's write bit is set, and
  // IsOwnGroup decides.
  if ((info.st_mode & S_IWGRP) != 0 && !IsOwnGroup(info.st_gid)) {
    return "the users of group " + std::to_string(info.st_gid) + " may write in it";
  }
  return {};
}

// Makes the folders of path that are missing, each with kFolderMode.
void MakeFolders(const fs::path& path) {
  // For /home/u/.config this tries /, /home, /home/u and then the whole path. Results of mkdir are
  // ignored because folders that exist make it fail too; a real failure shows when OpenPath opens
  // base again.
  fs::path made;
  for (const fs::path& part : path) {
    made /= part;
    mkdir(made.c_str(), kFolderMode);
  }
}

std::string RandomName() {
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's randomness the name is still exclusive: O_EXCL makes a taken one fail.
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(std::rand());
  }
  std::string name = kTemporaryPrefix;
  // Two hex digits and the terminating zero: byte 0x0A is written as "0a".
  char hex[3];
  for (unsigned char byte : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    name += hex;
  }
  return name;
}

// The folder name in the open folder fd, never through a link.
int OpenBelow(int fd, const std::string& name) {
  return openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool WriteAll(int fd, const std::string& contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    // A write may take only part of the data, so the next one starts behind what was taken. A
    // result of 0 counts as failure, or the loop might never end.
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<MenuFolder> MenuFolder::Open(const fs::path& base,
                                           const std::vector<std::string>& below,
                                           std::string* error) {
  return OpenPath(base, below, true, error);
}

std::optional<MenuFolder> MenuFolder::OpenExisting(const fs::path& base,
                                                   const std::vector<std::string>& below,
                                                   std::string* error) {
  return OpenPath(base, below, false, error);
}

std::optional<MenuFolder> MenuFolder::OpenPath(const fs::path& base,
                                               const std::vector<std::string>& below, bool make,
                                               std::string* error) {
  // Callers tell "does not exist" from a failure by an empty error, so an old message must not
  // remain.
  error->clear();
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && make) {
    MakeFolders(base);
    fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    if (make || errno != ENOENT)
      *error = "cannot open the folder " + base.string() + ": " + Reason(errno);
    return std::nullopt;
  }
  // The folder owns the descriptor from here on, so every early return closes it.
  MenuFolder folder(fd, base);
  // Each folder is checked before anything is opened or made in it, and the last one before it is
  // returned. With two names below, the checks cover base, the first and the second, and step 2
  // returns.
  for (std::size_t step = 0;; ++step) {
    if (std::string unsafe = UnsafeBecause(folder.fd_); !unsafe.empty()) {
      *error = "refusing the folder " + folder.path_.string() + ": " + unsafe;
      return std::nullopt;
    }
    if (step == below.size()) return folder;
    const std::string& name = below[step];
    fs::path path = folder.path_ / name;
    int next = OpenBelow(folder.fd_, name);
    if (next < 0 && errno == ENOENT && make) {
      // EEXIST is no failure: another process may have made the folder since the open. The second
      // open and the next round's check judge whatever is there.
      if (mkdirat(folder.fd_, name.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        *error = "cannot make the folder " + path.string() + ": " + Reason(errno);
        return std::nullopt;
      }
      next = OpenBelow(folder.fd_, name);
    }
    if (next < 0) {
      if (errno == ELOOP) {
        *error = "refusing the folder " + path.string() + ": it is a symbolic link";
      } else if (make || errno != ENOENT) {
        *error = "cannot open the folder " + path.string() + ": " + Reason(errno);
      }
      return std::nullopt;
    }
    // The assignment closes the parent's descriptor, which is no longer needed once the child is
    // open.
    folder = MenuFolder(next, path);
  }
}

// The source is left with -1, which its destructor does not close, so each descriptor has one
// owner.
MenuFolder::MenuFolder(MenuFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

MenuFolder& MenuFolder::operator=(MenuFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

MenuFolder::~MenuFolder() {
  if (fd_ >= 0) close(fd_);
}

bool MenuFolder::Replace(const std::string& name, const std::string& contents,
                         std::string* error) const {
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and swaps the file in one step.
  const std::string temporary = RandomName();
  int fd = openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kFileMode);
  if (fd < 0) {
    *error = "cannot make a file in " + path_.string() + ": " + Reason(errno);
    return false;
  }
  // The sync must come before the rename, or a crash could leave the target's name on incomplete
  // contents. The error is saved at once because close and unlinkat may change errno.
  bool written = WriteAll(fd, contents) && fsync(fd) == 0;
  int write_error = errno;
  // Closing can report a late write error; an earlier error is kept, as it is the cause.
  if (close(fd) != 0 && written) written = false, write_error = errno;
  if (!written) {
    *error = "cannot write " + (path_ / name).string() + ": " + Reason(write_error);
    unlinkat(fd_, temporary.c_str(), 0);
    return false;
  }
  if (renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
    *error = "cannot write " + (path_ / name).string() + ": " + Reason(errno);
    unlinkat(fd_, temporary.c_str(), 0);
    return false;
  }
  fsync(fd_);
  return true;
}

bool MenuFolder::HasFile(const std::string& name) const {
  struct stat info {};
  return fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> MenuFolder::Names() const {
  std::vector<std::string> names;
  // A description of its own, so that reading does not move this folder's.
  int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = fd < 0 ? nullptr : fdopendir(fd);
  if (entries == nullptr) {
    // A successful fdopendir takes the descriptor over and closedir closes it; after a failure it
    // is still ours to close.
    if (fd >= 0) close(fd);
    return names;
  }
  while (const dirent* entry = readdir(entries)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(entries);
  return names;
}

void MenuFolder::RemoveLitter() const {
  // Names returns a finished list, so nothing is deleted while the folder is being read.
  for (const std::string& name : Names()) {
    if (name.starts_with(kTemporaryPrefix)) unlinkat(fd_, name.c_str(), 0);
  }
}
