// The seam through which the engine reaches files. Every byte the engine reads or writes passes
// through the FileSystem installed here, so tests can replace it to inject faults (a write that
// fails, a full disk) without touching the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// An open byte stream, positioned, buffered by the implementation.
class FileStream {
 public:
  virtual ~FileStream() = default;
  // Bytes moved; fewer than count at the end of the file or on an error.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual bool Seek(std::int64_t position) = 0;
  virtual std::int64_t Tell() = 0;
  // The file's length in bytes (-1 on error); the position is unspecified afterwards.
  virtual std::int64_t Size() = 0;
  virtual bool Flush() = 0;
  // The stream's error indicator: set by a failed write (or flush) and kept.
  virtual bool HasError() = 0;
  virtual void ClearError() = 0;
  // False when buffered bytes could not be written.
  virtual bool Close() = 0;
};

// Identity of a file on disk: two names of one file compare equal.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool exists = false;
  bool operator==(const FileIdentity& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
};

// What a name stands for, a symbolic link not followed.
enum class FileKind {
  kMissing,  // no such name (or it cannot be examined)
  kRegular,
  kLink,   // a symbolic link, dangling or not
  kOther,  // a directory, FIFO, device or socket
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // mode is a standard stream mode: "rb", "wb", "r+b", "wt"; an "x" at its end ("wbx", "wtx")
  // creates a new file and fails when the name exists, as a link (even a dangling one). Only
  // regular files are opened: a directory, FIFO or device is refused at once, never waited for.
  // Null when the file cannot be opened.
  virtual std::unique_ptr<FileStream> Open(const char* path, const char* mode) = 0;
  virtual FileIdentity Identify(const char* path) = 0;
  virtual FileKind Examine(const char* path) = 0;
  // Puts the file from in the place of the name to, in one step: a file at to is replaced and a
  // link at to is replaced itself, never what it points to. from takes over the permission bits of
  // a regular file it replaces. False when nothing changed.
  virtual bool Replace(const char* from, const char* to) = 0;
  virtual bool Remove(const char* path) = 0;
};

// The file system that stdio and POSIX provide.
FileSystem* DefaultFileSystem();

// The file system the engine uses now; tests install another and put the default back.
FileSystem* CurrentFileSystem();
void InstallFileSystem(FileSystem* file_system);
