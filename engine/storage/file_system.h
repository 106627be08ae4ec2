// The seam through which the engine reaches files. Every byte the engine reads or writes, every
// lock, sync, rename and removal passes through the FileSystem installed here, so tests can replace
// it to inject faults (a write that fails, a full disk, a crash, a power cut) without touching the
// engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class LockKind { kShared, kExclusive };

// Identity of a file on disk: two names of one file compare equal.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool exists = false;
  bool operator==(const FileIdentity& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
};

// What the file system tells of a file: which file, how long, when it was last modified; and,
// outside the comparison, when its status last changed, how many names it has and its permission
// bits.
struct FileStatus {
  FileIdentity identity;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;   // nanoseconds since 1970
  // The status change time (ctime), stamped by the file system's own clock at every change of the
  // file's bytes, names or times; no program can set it.
  std::int64_t changed_ns = 0;
  std::uint64_t links = 1;        // hard links: the names the file has
  std::uint32_t permissions = 0;  // the mode's rwx bits
  bool operator==(const FileStatus& other) const {
    return identity == other.identity && size == other.size && modified_ns == other.modified_ns;
  }
};

// What naming a file without a name came to.
enum class LinkResult {
  kLinked,     // the file has the name now
  kNameTaken,  // the name exists (as anything): nothing changed
  kFailed,
};

// An open byte stream, positioned, buffered by the implementation.
class FileStream {
 public:
  virtual ~FileStream() = default;
  // Bytes moved; fewer than count at the end of the file or on an error.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual bool Seek(std::int64_t position) = 0;
  // Reads count bytes from position on, past the stream's buffer where it has one, so that a small
  // read costs no more than its bytes; the position for Read and Write afterwards is unspecified.
  // Bytes moved; fewer at the end of the file or on an error.
  virtual std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) {
    return Seek(position) ? Read(buffer, count) : 0;
  }
  // Writes count bytes from position on, past the stream's buffer where it has one, so that a small
  // write into a large file costs no read of the block around it (a buffered stream reads that
  // block when it is placed); the position for Read and Write afterwards is unspecified. Bytes
  // moved; fewer on an error, which sets the error indicator.
  virtual std::size_t WriteAt(std::int64_t position, const void* buffer, std::size_t count) {
    return Seek(position) ? Write(buffer, count) : 0;
  }
  virtual std::int64_t Tell() = 0;
  // The file's length in bytes (-1 on error); the position is unspecified afterwards.
  virtual std::int64_t Size() = 0;
  virtual bool Flush() = 0;
  // The stream's error indicator: set by a failed write (or flush) and kept.
  virtual bool HasError() = 0;
  virtual void ClearError() = 0;
  // False when buffered bytes could not be written.
  virtual bool Close() = 0;

  // Flushes, then makes the file's bytes and length durable: true once they are on the disk.
  virtual bool Sync() { return Flush(); }
  // Tells the stream that what was written so far is to be synced: once several MiB have gathered
  // since the last time, it starts writing them to the disk without waiting, so that Sync() later
  // finds little left to wait for. A hint: what is durable is still what Sync() reports. A failing
  // flush sets the error indicator, as any flush does.
  virtual void WriteBehind() {}
  // Drops the bytes still buffered for writing (a write that failed keeps them there), then cuts
  // (or extends) the file to length bytes.
  virtual bool Truncate(std::int64_t) { return false; }
  // Takes a lock on the whole file that belongs to this open stream (an open file description
  // lock: other streams, in this process or another, conflict with it). A held lock changes kind
  // at once. Waits at most wait_ms milliseconds for a conflicting lock to go; false when it did
  // not. Closing the stream releases the lock.
  virtual bool Lock(LockKind, int /*wait_ms*/) { return true; }
  virtual void Unlock() {}
  virtual FileStatus Status() { return {}; }
  // Sets the modification time (nanoseconds since 1970).
  virtual bool SetModified(std::int64_t) { return false; }
  // Sets the permission bits, whatever the process's umask.
  virtual bool SetPermissions(std::uint32_t) { return false; }
  // The open file's descriptor, for a caller that moves its bytes inside the kernel (splice)
  // rather than through a buffer of its own; -1 when the stream has none to give. Bytes still
  // buffered for writing are not in the file yet.
  virtual int Descriptor() { return -1; }
  // Gives a file that FileSystem::CreateUnnamed made the name path, in the folder it was made in,
  // without replacing anything there. Bytes still buffered are not part of it: flush first.
  virtual LinkResult Link(const char* /*path*/) { return LinkResult::kFailed; }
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
  // A new file for writing (mode "wb" or "wt") in the folder that path names a file in, with no
  // name yet: no one sees it there until FileStream::Link names it, and it vanishes when it is
  // closed, or its process ends, unnamed. Null where the system makes none (the default).
  virtual std::unique_ptr<FileStream> CreateUnnamed(const char* /*path*/, const char* /*mode*/) {
    return nullptr;
  }
  // Puts the file from in the place of the name to, in one step: a file at to is replaced and a
  // link at to is replaced itself, never what it points to. from takes over the permission bits of
  // a regular file it replaces. False when nothing changed.
  virtual bool Replace(const char* from, const char* to) = 0;
  virtual bool Remove(const char* path) = 0;
  // The status of the file a name stands for (a link followed); the default asks the system.
  virtual FileStatus StatusOf(const char* path);
  // The status of the folder that holds the file path names (path's last part not followed).
  // The default asks the system.
  virtual FileStatus FolderStatusOf(const char* path);
  // Makes the folder that holds path durable: the names created, removed or renamed in it. The
  // default asks the system.
  virtual bool SyncFolderOf(const char* path);
  // Makes every file of the file system that holds path durable, all in one request (syncfs): what
  // many single syncs would do, at the cost of one. The default asks the system.
  virtual bool SyncFileSystemOf(const char* path);
  // path with its last part's symbolic links followed (each link's target read relative to the
  // link's folder) until it names no link: the name of the file itself in the folder that holds
  // it. path as it is when it names no link. The default asks the system.
  virtual std::string ResolveLinks(const char* path);
};

// The file system that stdio and POSIX provide.
FileSystem* DefaultFileSystem();

// The file system the engine uses now; tests install another and put the default back.
FileSystem* CurrentFileSystem();
void InstallFileSystem(FileSystem* file_system);
