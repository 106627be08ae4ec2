// A FileSystem for the engine's file seam that lets one chosen write fail. It passes everything to
// the real file system and counts the writes made through any stream it opened while it is armed;
// the write whose number was chosen moves nothing (or only half its bytes) and sets the stream's
// error indicator, as a full or failing disk would.
#pragma once

#include <memory>

#include "engine/file_system.h"

enum class WriteFault {
  kNothingWritten,  // the write moves no byte
  kHalfWritten,     // the write moves the first half of its bytes
};

class FaultyFileSystem : public FileSystem {
 public:
  // Installs itself as the engine's file system; the destructor puts the previous one back.
  FaultyFileSystem();
  ~FaultyFileSystem() override;

  // Starts counting writes from 0; write number fail_at (from 1; 0 = none) fails with fault.
  void Arm(int fail_at, WriteFault fault);
  void Disarm() { armed_ = false; }
  int WritesCounted() const { return writes_; }
  bool FaultHappened() const { return fault_happened_; }

  std::unique_ptr<FileStream> Open(const char* path, const char* mode) override;
  FileIdentity Identify(const char* path) override;
  FileKind Examine(const char* path) override { return previous_->Examine(path); }
  bool Replace(const char* from, const char* to) override { return previous_->Replace(from, to); }
  bool Remove(const char* path) override { return previous_->Remove(path); }

  // Called by the streams for each write: how many of count bytes the write may move.
  std::size_t Allow(std::size_t count, bool* fails);

 private:
  FileSystem* previous_;
  bool armed_ = false;
  int writes_ = 0;
  int fail_at_ = 0;
  WriteFault fault_ = WriteFault::kNothingWritten;
  bool fault_happened_ = false;
};
