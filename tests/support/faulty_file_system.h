// A FileSystem for the engine's file seam that injects the faults of a full, failing or refusing
// disk. It passes everything to the file system installed before it, except that it can
// - refuse to open a file,
// - fail the writes to a file that would reach beyond a position (nothing of them is written),
// - open a file as a read-only stream of zeros of a fake size,
// - fail one chosen write, counted over every stream it opened or created (named or not) while it
//   is armed: that write moves nothing (or only half its bytes).
// A failed write sets the stream's error indicator, as the disk would. Files are named as the
// engine spells them; the temporary file written beside a target to replace it, and the file made
// without a name for it, count as the target.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/storage/file_system.h"

enum class WriteFault {
  kNothingWritten,  // the write moves no byte
  kHalfWritten,     // the write moves the first half of its bytes
};

class FaultyFileSystem : public FileSystem {
 public:
  // Installs itself as the engine's file system; the destructor puts the previous one back.
  FaultyFileSystem();
  ~FaultyFileSystem() override;

  // Opening path fails.
  void RefuseOpen(const std::string& path) { refused_.insert(path); }
  // Writes to path that would reach beyond position fail.
  void FailWritesFrom(const std::string& path, std::int64_t position) {
    write_limits_[path] = position;
  }
  // path opens as a stream of zeros of the given size.
  void FakeSize(const std::string& path, std::int64_t size) { fake_sizes_[path] = size; }

  // Starts counting writes from 0; write number fail_at (from 1; 0 = none) fails with fault.
  void Arm(int fail_at, WriteFault fault);
  void Disarm() { armed_ = false; }
  int WritesCounted() const { return writes_; }
  bool FaultHappened() const { return fault_happened_; }

  std::unique_ptr<FileStream> Open(const char* path, const char* mode) override;
  std::unique_ptr<FileStream> CreateUnnamed(const char* path, const char* mode) override;
  FileIdentity Identify(const char* path) override { return previous_->Identify(path); }
  FileKind Examine(const char* path) override { return previous_->Examine(path); }
  bool Replace(const char* from, const char* to) override { return previous_->Replace(from, to); }
  bool Remove(const char* path) override { return previous_->Remove(path); }

  // Called by the streams for each write: how many of count bytes the write may move.
  std::size_t Allow(std::size_t count, bool* fails);

 private:
  // The stream with its writes watched, as a stream of the file name; null for null.
  std::unique_ptr<FileStream> Watched(const std::string& name, std::unique_ptr<FileStream> real);

  FileSystem* previous_;
  std::set<std::string> refused_;
  std::map<std::string, std::int64_t> write_limits_;
  std::map<std::string, std::int64_t> fake_sizes_;
  bool armed_ = false;
  int writes_ = 0;
  int fail_at_ = 0;
  WriteFault fault_ = WriteFault::kNothingWritten;
  bool fault_happened_ = false;
};
