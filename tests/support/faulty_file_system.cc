#include "tests/support/faulty_file_system.h"

#include "tests/support/failing_stream.h"

namespace {

class FaultyStream : public FailingStream {
 public:
  FaultyStream(FaultyFileSystem* owner, std::unique_ptr<FileStream> real)
      : FailingStream(std::move(real)), owner_(owner) {}

  std::size_t Write(const void* buffer, std::size_t count) override {
    bool fails = false;
    std::size_t allowed = owner_->Allow(count, &fails);
    std::size_t moved = allowed == 0 ? 0 : inner().Write(buffer, allowed);
    if (fails) MarkFailed();
    return moved;
  }

 private:
  FaultyFileSystem* owner_;
};

}  // namespace

FaultyFileSystem::FaultyFileSystem() : previous_(CurrentFileSystem()) { InstallFileSystem(this); }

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
  if (++writes_ != fail_at_) return count;
  *fails = true;
  fault_happened_ = true;
  return fault_ == WriteFault::kHalfWritten ? count / 2 : 0;
}
