/*
 * Injects a single write fault into file access. Constructing a FaultyFileSystem installs it over
 * the current one, and streams opened through it come wrapped. Each wrapped write asks Allow how
 * many bytes may pass, so one count runs across all these streams. They hold a plain pointer to
 * their owner, which must outlive them.
 */
#include "faulty_file_system.h"

namespace {

class FaultyStream : public FileStream {
 public:
  FaultyStream(FaultyFileSystem* owner, std::unique_ptr<FileStream> real)
      : owner_(owner), real_(std::move(real)) {}

  std::size_t Read(void* buffer, std::size_t count) override { return real_->Read(buffer, count); }
  std::size_t Write(const void* buffer, std::size_t count) override {
    bool fails = false;
    std::size_t allowed = owner_->Allow(count, &fails);
    std::size_t moved = allowed == 0 ? 0 : real_->Write(buffer, allowed);
    if (fails) failed_ = true;
    return moved;
  }
  bool Seek(std::int64_t position) override { return real_->Seek(position); }
  std::int64_t Tell() override { return real_->Tell(); }
  std::int64_t Size() override { return real_->Size(); }
  // The real flush runs even after a fault; the remembered fault then makes the result false until
  // ClearError.
  bool Flush() override { return real_->Flush() && !failed_; }
  bool HasError() override { return failed_ || real_->HasError(); }
  void ClearError() override {
    failed_ = false;
    real_->ClearError();
  }
  bool Close() override { return real_->Close() && !failed_; }

 private:
  FaultyFileSystem* owner_;
  std::unique_ptr<FileStream> real_;
  bool failed_ = false;
};

}  // namespace

FaultyFileSystem::FaultyFileSystem() : previous_(CurrentFileSystem()) {
  InstallFileSystem(this);
}

FaultyFileSystem::~FaultyFileSystem() { InstallFileSystem(previous_); }

void FaultyFileSystem::Arm(int fail_at, WriteFault fault) {
  armed_ = true;
  writes_ = 0;
  fail_at_ = fail_at;
  fault_ = fault;
  fault_happened_ = false;
}

std::unique_ptr<FileStream> FaultyFileSystem::Open(const char* path, const char* mode) {
  std::unique_ptr<FileStream> real = previous_->Open(path, mode);
  if (!real) return nullptr;
  return std::make_unique<FaultyStream>(this, std::move(real));
}

FileIdentity FaultyFileSystem::Identify(const char* path) { return previous_->Identify(path); }

std::size_t FaultyFileSystem::Allow(std::size_t count, bool* fails) {
  if (!armed_) return count;
  // Writes count from 1 after Arm, and only one fails: with fail_at_ 3, writes 1, 2 and 4 pass
  // whole.
  if (++writes_ != fail_at_) return count;
  *fails = true;
  fault_happened_ = true;
  // Half rounds down: of 7 bytes 3 pass, of 1 none.
  return fault_ == WriteFault::kHalfWritten ? count / 2 : 0;
}
