// A FileStream over another one that a test can make fail, as a full or failing disk would: once
// a derived stream's Write refused bytes (MarkFailed), the error indicator stays set until
// ClearError, and Flush, HasError, Close and Sync report it. Everything else passes straight
// through.
#pragma once

#include <memory>

#include "engine/storage/file_system.h"

class FailingStream : public FileStream {
 public:
  explicit FailingStream(std::unique_ptr<FileStream> inner) : inner_(std::move(inner)) {}

  std::size_t Read(void* buffer, std::size_t count) override { return inner_->Read(buffer, count); }
  bool Seek(std::int64_t position) override { return inner_->Seek(position); }
  std::int64_t Tell() override { return inner_->Tell(); }
  std::int64_t Size() override { return inner_->Size(); }
  bool Flush() override { return inner_->Flush() && !failed_; }
  bool HasError() override { return failed_ || inner_->HasError(); }
  void ClearError() override {
    failed_ = false;
    inner_->ClearError();
  }
  bool Close() override { return inner_->Close() && !failed_; }
  bool Sync() override { return inner_->Sync() && !failed_; }
  void WriteBehind() override { inner_->WriteBehind(); }
  bool Truncate(std::int64_t length) override { return inner_->Truncate(length); }
  bool Lock(LockKind kind, int wait_ms) override { return inner_->Lock(kind, wait_ms); }
  void Unlock() override { inner_->Unlock(); }
  FileStatus Status() override { return inner_->Status(); }
  bool SetModified(std::int64_t ns) override { return inner_->SetModified(ns); }
  bool SetPermissions(std::uint32_t bits) override { return inner_->SetPermissions(bits); }
  LinkResult Link(const char* path) override { return inner_->Link(path); }

 protected:
  FileStream& inner() { return *inner_; }
  void MarkFailed() { failed_ = true; }

 private:
  std::unique_ptr<FileStream> inner_;
  bool failed_ = false;
};
