#include "file_system.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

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

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileStream> Open(const char* path, const char* mode) override {
    std::FILE* file = std::fopen(path, mode);
    if (file == nullptr) return nullptr;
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
};

FileSystem* installed = nullptr;

}  // namespace

FileSystem* DefaultFileSystem() {
  static PosixFileSystem file_system;
  return &file_system;
}

FileSystem* CurrentFileSystem() { return installed ? installed : DefaultFileSystem(); }

void InstallFileSystem(FileSystem* file_system) { installed = file_system; }
