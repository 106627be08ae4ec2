#include "engine/storage/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

void DoNothing(int) {}

std::int64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Waits in the kernel's queue for an open file description lock, woken every tick by a timer
// aimed at this thread alone, so that the wait ends soon after the deadline.
class BoundedLockWait {
 public:
  BoundedLockWait() {
    struct sigaction quiet = {};
    quiet.sa_handler = DoNothing;  // no SA_RESTART: the signal ends the wait with EINTR
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGALRM, &quiet, &saved_);
    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = gettid();
    armed_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    if (armed_) {
      itimerspec tick = {};
      tick.it_value.tv_nsec = kTickNs;
      tick.it_interval.tv_nsec = kTickNs;
      timer_settime(timer_, 0, &tick, nullptr);
    }
  }
  ~BoundedLockWait() {
    if (armed_) timer_delete(timer_);
    sigaction(SIGALRM, &saved_, nullptr);
  }
  bool armed() const { return armed_; }

 private:
  static constexpr long kTickNs = 50L * 1000 * 1000;
  struct sigaction saved_ = {};
  timer_t timer_ = {};
  bool armed_ = false;
};

bool LockFile(int fd, LockKind kind, int wait_ms) {
  struct flock lock = {};
  lock.l_type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if ((errno != EAGAIN && errno != EACCES) || wait_ms <= 0) return false;
  std::int64_t deadline = MonotonicMs() + wait_ms;
  BoundedLockWait wait;
  if (!wait.armed()) return false;
  while (fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
    if (errno != EINTR || MonotonicMs() >= deadline) return false;
  }
  return true;
}

FileStatus StatusFrom(const struct stat& info) {
  FileStatus status;
  status.identity.device = info.st_dev;
  status.identity.inode = info.st_ino;
  status.identity.exists = true;
  status.size = info.st_size;
  status.modified_ns = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  status.changed_ns = std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  status.links = info.st_nlink;
  status.permissions = info.st_mode & 07777;
  return status;
}

// The folder part of path, "." when it has none.
std::string FolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

// A stdio stream with a large buffer, so that small reads and writes cost no system call each.
// stdio requires a seek between a read and a following write (and a flush or seek the other way);
// the stream inserts one when the direction changes.
class StdioStream : public FileStream {
 public:
  // The buffer is the stream's own: given a null buffer, glibc ignores the size and buffers one
  // file-system block (4 KiB), a system call for every 4 KiB of member data. It is not cleared:
  // stdio reads only what it filled, and clearing costs a small file more than writing it.
  explicit StdioStream(std::FILE* file)
      : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)), file_(file) {
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  }
  ~StdioStream() override { CloseFile(); }

  std::size_t Read(void* buffer, std::size_t count) override {
    Turn(Direction::kReading);
    return std::fread(buffer, 1, count, file_);
  }
  std::size_t Write(const void* buffer, std::size_t count) override {
    Turn(Direction::kWriting);
    std::size_t moved = std::fwrite(buffer, 1, count, file_);
    unhinted_bytes_ += moved;
    return moved;
  }
  bool Seek(std::int64_t position) override {
    direction_ = Direction::kNone;
    return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
  }
  // Buffered output goes first, so that the kernel holds every byte written; stdio's own position
  // and buffer stay as they were.
  std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) override {
    if (direction_ == Direction::kWriting && std::fflush(file_) != 0) return 0;
    return TransferAt(
        [](int fd, char* at, std::size_t n, off_t place) { return pread(fd, at, n, place); },
        static_cast<char*>(buffer), count, position);
  }
  // Buffered output goes first and read-ahead is dropped, since it may hold the bytes replaced.
  std::size_t WriteAt(std::int64_t position, const void* buffer, std::size_t count) override {
    direction_ = Direction::kNone;
    if (std::fflush(file_) != 0) return 0;
    std::size_t moved = TransferAt(
        [](int fd, const char* at, std::size_t n, off_t place) { return pwrite(fd, at, n, place); },
        static_cast<const char*>(buffer), count, position);
    if (moved < count) positioned_write_failed_ = true;
    unhinted_bytes_ += moved;
    return moved;
  }
  // Moves count bytes between buffer and the file from position on with pread or pwrite, again
  // after an interruption or a partial move; fewer at the end of the file or on an error.
  template <typename Byte, typename Transfer>
  std::size_t TransferAt(Transfer transfer, Byte* buffer, std::size_t count,
                         std::int64_t position) {
    std::size_t done = 0;
    while (done < count) {
      ssize_t step = transfer(fileno(file_), buffer + done, count - done,
                              static_cast<off_t>(position) + static_cast<off_t>(done));
      if (step < 0 && errno == EINTR) continue;
      if (step <= 0) break;
      done += static_cast<std::size_t>(step);
    }
    return done;
  }
  std::int64_t Tell() override { return ftello(file_); }
  // From the file's status, since a seek to the end would read the block before it; output still
  // buffered goes first, so that it counts.
  std::int64_t Size() override {
    if (direction_ == Direction::kWriting && std::fflush(file_) != 0) return -1;
    struct stat info;
    if (fstat(fileno(file_), &info) != 0) return -1;
    return info.st_size;
  }
  bool Flush() override { return std::fflush(file_) == 0 && !positioned_write_failed_; }
  bool HasError() override { return std::ferror(file_) != 0 || positioned_write_failed_; }
  void ClearError() override {
    std::clearerr(file_);
    positioned_write_failed_ = false;
  }
  bool Close() override { return CloseFile(); }

  bool Sync() override {
    unhinted_bytes_ = 0;
    return Flush() && fdatasync(fileno(file_)) == 0;
  }
  // The whole file is named: the kernel passes over pages already clean or on their way.
  void WriteBehind() override {
    if (unhinted_bytes_ < kWriteBehindStep) return;
    unhinted_bytes_ = 0;
    if (std::fflush(file_) == 0) sync_file_range(fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  bool Truncate(std::int64_t length) override {
    // Pending output that a failed write left is dropped; anything else (a read buffer) goes the
    // ordinary way, which keeps stdio's idea of the position right.
    if (__fpending(file_) > 0) __fpurge(file_);
    std::fflush(file_);
    direction_ = Direction::kNone;
    return ftruncate(fileno(file_), static_cast<off_t>(length)) == 0;
  }
  // What was read before the lock may be stale (another program may have changed the file
  // meanwhile): the read buffer goes.
  bool Lock(LockKind kind, int wait_ms) override {
    if (!LockFile(fileno(file_), kind, wait_ms)) return false;
    if (direction_ == Direction::kReading) {
      std::fflush(file_);
      direction_ = Direction::kNone;
    }
    return true;
  }
  void Unlock() override {
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    fcntl(fileno(file_), F_OFD_SETLK, &lock);
  }
  FileStatus Status() override {
    struct stat info;
    if (fstat(fileno(file_), &info) != 0) return {};
    return StatusFrom(info);
  }
  bool SetModified(std::int64_t ns) override {
    timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
    return futimens(fileno(file_), times) == 0;
  }
  bool SetPermissions(std::uint32_t permissions) override {
    return fchmod(fileno(file_), static_cast<mode_t>(permissions)) == 0;
  }
  int Descriptor() override { return fileno(file_); }
  LinkResult Link(const char* path) override {
    int fd = fileno(file_);
    if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return LinkResult::kLinked;
    // Older kernels link by descriptor for privileged callers only; through /proc for anyone.
    if (errno == ENOENT) {
      std::string by_number = "/proc/self/fd/" + std::to_string(fd);
      if (linkat(AT_FDCWD, by_number.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) {
        return LinkResult::kLinked;
      }
    }
    return errno == EEXIST ? LinkResult::kNameTaken : LinkResult::kFailed;
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  // Small enough that the disk starts early, large enough that each start is a long request.
  static constexpr std::size_t kWriteBehindStep = std::size_t{4} << 20;
  enum class Direction { kNone, kReading, kWriting };

  // Close's work, which the destructor does too: a virtual call from it would not dispatch.
  bool CloseFile() {
    if (file_ == nullptr) return true;
    bool ok = !std::ferror(file_) && !positioned_write_failed_;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    return ok;
  }

  void Turn(Direction wanted) {
    if (direction_ != Direction::kNone && direction_ != wanted) fseeko(file_, 0, SEEK_CUR);
    direction_ = wanted;
  }

  std::unique_ptr<char[]> buffer_;  // outlives the stream: the destructor closes it first
  std::FILE* file_;
  Direction direction_ = Direction::kNone;
  std::size_t unhinted_bytes_ = 0;  // written since the last sync or write-behind
  bool positioned_write_failed_ = false;  // the error indicator of WriteAt, beside stdio's
};

// open(2) flags for a stream mode. O_NONBLOCK keeps a FIFO or device from holding the open until
// its other end appears; the descriptor is checked to be a regular file before it is used.
int OpenFlags(const char* mode) {
  bool update = std::strchr(mode, '+') != nullptr;
  int flags = O_NOCTTY | O_CLOEXEC;
  switch (mode[0]) {
    case 'r':
      flags |= update ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    default:
      return -1;
  }
  // A new file is created exclusively (O_EXCL does not follow a link either), and so is a regular
  // file that no one else can have opened; any other may be a FIFO or device.
  flags |= std::strchr(mode, 'x') != nullptr ? O_EXCL : O_NONBLOCK;
  return flags;
}

// The descriptor of a regular file for the mode, or -1.
int OpenRegular(const char* path, const char* mode) {
  int flags = OpenFlags(mode);
  if (path == nullptr || flags < 0) return -1;
  int fd = ::open(path, flags, 0666);
  if (fd < 0 || (flags & O_EXCL) != 0) return fd;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Gives the regular file at path the permission bits, through a descriptor that a link put in its
// place could not redirect.
bool TakePermissions(const char* path, mode_t permissions) {
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fchmod(fd, permissions) == 0;
  ::close(fd);
  return ok;
}

// A stream over the descriptor, opened for the mode; null (and the descriptor closed) on failure.
std::unique_ptr<FileStream> StreamOver(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::string stdio_mode = mode;
  std::erase(stdio_mode, 'x');  // the descriptor already carries it
  std::FILE* file = fdopen(fd, stdio_mode.c_str());
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<StdioStream>(file);
}

// Whether a file without a name can surely be named (FileStream::Link): by descriptor, or through
// /proc where the kernel keeps that for privileged callers.
bool UnnamedFilesCanBeNamed() {
  static const bool reachable = ::access("/proc/self/fd", X_OK) == 0;
  return reachable;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileStream> Open(const char* path, const char* mode) override {
    return StreamOver(OpenRegular(path, mode), mode);
  }
  // Where the folder's file system makes no O_TMPFILE file (or no folder is there), the open fails
  // and the caller names a file of its own.
  std::unique_ptr<FileStream> CreateUnnamed(const char* path, const char* mode) override {
    if (path == nullptr || mode[0] != 'w' || !UnnamedFilesCanBeNamed()) return nullptr;
    int flags = O_TMPFILE | O_NOCTTY | O_CLOEXEC;
    flags |= std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
    return StreamOver(::open(FolderOf(path).c_str(), flags, 0666), mode);
  }
  FileIdentity Identify(const char* path) override {
    FileIdentity identity;
    struct stat info;
    if (path != nullptr && ::stat(path, &info) == 0) {
      identity.device = info.st_dev;
      identity.inode = info.st_ino;
      identity.exists = true;
    }
    return identity;
  }
  FileKind Examine(const char* path) override {
    struct stat info;
    if (path == nullptr || ::lstat(path, &info) != 0) return FileKind::kMissing;
    if (S_ISLNK(info.st_mode)) return FileKind::kLink;
    return S_ISREG(info.st_mode) ? FileKind::kRegular : FileKind::kOther;
  }
  bool Replace(const char* from, const char* to) override {
    struct stat info;
    if (::lstat(to, &info) == 0 && S_ISREG(info.st_mode) &&
        !TakePermissions(from, info.st_mode & 0777)) {
      return false;
    }
    return ::rename(from, to) == 0;
  }
  bool Remove(const char* path) override { return ::unlink(path) == 0; }
};

FileSystem* installed = nullptr;

}  // namespace

FileStatus FileSystem::StatusOf(const char* path) {
  struct stat info;
  if (path == nullptr || ::stat(path, &info) != 0) return {};
  return StatusFrom(info);
}

FileStatus FileSystem::FolderStatusOf(const char* path) {
  return path == nullptr ? FileStatus{} : StatusOf(FolderOf(path).c_str());
}

namespace {

// Runs sync on the folder that holds path.
bool SyncThroughFolder(const char* path, int (*sync)(int)) {
  int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  bool synced = sync(folder) == 0;
  ::close(folder);
  return synced;
}

}  // namespace

bool FileSystem::SyncFolderOf(const char* path) { return SyncThroughFolder(path, ::fsync); }

bool FileSystem::SyncFileSystemOf(const char* path) { return SyncThroughFolder(path, ::syncfs); }

std::string FileSystem::ResolveLinks(const char* path) {
  std::string name = path != nullptr ? path : "";
  constexpr int kMostLinks = 40;  // as the kernel follows at most
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return name;
    target.resize(static_cast<std::size_t>(length));
    bool relative = target[0] != '/' && name.find('/') != std::string::npos;
    name = relative ? FolderOf(name.c_str()).append("/").append(target) : target;
  }
  return name;
}

FileSystem* DefaultFileSystem() {
  static PosixFileSystem file_system;
  return &file_system;
}

FileSystem* CurrentFileSystem() { return installed ? installed : DefaultFileSystem(); }

void InstallFileSystem(FileSystem* file_system) { installed = file_system; }
