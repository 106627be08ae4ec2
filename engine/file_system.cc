#include "file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A stdio stream with a large buffer, so that small reads and writes cost no system call each.
// stdio requires a seek between a read and a following write (and a flush or seek the other way);
// the stream inserts one when the direction changes.
class StdioStream : public FileStream {
 public:
  // The buffer is the stream's own: given a null buffer, glibc ignores the size and buffers one
  // file-system block (4 KiB), a system call for every 4 KiB of member data.
  explicit StdioStream(std::FILE* file)
      : buffer_(std::make_unique<char[]>(kBufferSize)), file_(file) {
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  }
  ~StdioStream() override { Close(); }

  std::size_t Read(void* buffer, std::size_t count) override {
    Turn(Direction::kReading);
    return std::fread(buffer, 1, count, file_);
  }
  std::size_t Write(const void* buffer, std::size_t count) override {
    Turn(Direction::kWriting);
    return std::fwrite(buffer, 1, count, file_);
  }
  bool Seek(std::int64_t position) override {
    direction_ = Direction::kNone;
    return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
  }
  std::int64_t Tell() override { return ftello(file_); }
  std::int64_t Size() override {
    direction_ = Direction::kNone;
    if (fseeko(file_, 0, SEEK_END) != 0) return -1;
    return ftello(file_);
  }
  bool Flush() override { return std::fflush(file_) == 0; }
  bool HasError() override { return std::ferror(file_) != 0; }
  void ClearError() override { std::clearerr(file_); }
  bool Close() override {
    if (file_ == nullptr) return true;
    bool ok = !std::ferror(file_);
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    return ok;
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  enum class Direction { kNone, kReading, kWriting };

  void Turn(Direction wanted) {
    if (direction_ != Direction::kNone && direction_ != wanted) fseeko(file_, 0, SEEK_CUR);
    direction_ = wanted;
  }

  std::unique_ptr<char[]> buffer_;  // outlives the stream: the destructor closes it first
  std::FILE* file_;
  Direction direction_ = Direction::kNone;
};

// open(2) flags for a stream mode. O_NONBLOCK keeps a FIFO or device from holding the open until
// its other end appears; the descriptor is checked to be a regular file before it is used.
int OpenFlags(const char* mode) {
  bool update = std::strchr(mode, '+') != nullptr;
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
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
  // A new file is created exclusively; O_EXCL does not follow a link either.
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  return flags;
}

// The descriptor of a regular file for the mode, or -1.
int OpenRegular(const char* path, const char* mode) {
  int flags = OpenFlags(mode);
  if (path == nullptr || flags < 0) return -1;
  int fd = ::open(path, flags, 0666);
  if (fd < 0) return -1;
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

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileStream> Open(const char* path, const char* mode) override {
    int fd = OpenRegular(path, mode);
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

FileSystem* DefaultFileSystem() {
  static PosixFileSystem file_system;
  return &file_system;
}

FileSystem* CurrentFileSystem() { return installed ? installed : DefaultFileSystem(); }

void InstallFileSystem(FileSystem* file_system) { installed = file_system; }
