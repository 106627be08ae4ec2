/*
 * Wraps the real streams that Open and CreateUnnamed get from the previous file system in a
 * FaultyStream, whose Write checks its own position limit and then asks the owner's Allow, so one
 * counter spans all of them. Limits are looked up when a stream is opened, so FailWritesFrom must
 * come before the open, while Arm also acts on streams already open. The streams keep a plain
 * pointer to the file system, which must outlive their writes.
 */
#include "tests/support/faulty_file_system.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "tests/support/failing_stream.h"

namespace {

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// A stream whose writes the file system may fail: by position (beyond limit) or by count.
class FaultyStream : public FailingStream {
 public:
  FaultyStream(FaultyFileSystem* owner, std::unique_ptr<FileStream> real, std::int64_t limit)
      : FailingStream(std::move(real)), owner_(owner), limit_(limit) {}

  std::size_t Write(const void* buffer, std::size_t count) override {
    // The end of the write decides: with limit 100 and position 90, 10 bytes pass and 11 are
    // refused whole. Such a refusal returns before Allow and so is not counted.
    if (limit_ != kNoLimit && inner().Tell() + static_cast<std::int64_t>(count) > limit_) {
      MarkFailed();
      return 0;
    }
    bool fails = false;
    std::size_t allowed = owner_->Allow(count, &fails);
    std::size_t moved = allowed == 0 ? 0 : inner().Write(buffer, allowed);
    if (fails) MarkFailed();
    return moved;
  }

 private:
  FaultyFileSystem* owner_;
  std::int64_t limit_;
};

// A read-only stream of zeros with a given size.
class ZeroStream : public FileStream {
 public:
  explicit ZeroStream(std::int64_t size) : size_(size) {}

  std::size_t Read(void* buffer, std::size_t count) override {
    std::int64_t left = size_ - position_;
    // Seek takes any position, so left can be negative; cast to size_t it would become a huge
    // count.
    std::size_t moved =
        left <= 0 ? 0 : std::min<std::size_t>(count, static_cast<std::size_t>(left));
    std::memset(buffer, 0, moved);
    position_ += static_cast<std::int64_t>(moved);
    return moved;
  }
  std::size_t Write(const void*, std::size_t) override {
    failed_ = true;
    return 0;
  }
  bool Seek(std::int64_t position) override {
    position_ = position;
    return true;
  }
  std::int64_t Tell() override { return position_; }
  std::int64_t Size() override { return size_; }
  bool Flush() override { return true; }
  bool HasError() override { return failed_; }
  void ClearError() override { failed_ = false; }
  bool Close() override { return true; }

 private:
  std::int64_t size_;
  std::int64_t position_ = 0;
  bool failed_ = false;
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
  // A file written beside its target to replace it counts as the target.
  std::string name = path;
  // "a.lib.pomrel-incomplete-7" is looked up as "a.lib"; without the marker, find gives npos and
  // the whole name stays. The previous file system still gets the full path.
  name = name.substr(0, name.find(".pomrel-incomplete-"));
  if (refused_.count(name)) return nullptr;
  if (auto fake = fake_sizes_.find(name); fake != fake_sizes_.end()) {
    return std::make_unique<ZeroStream>(fake->second);
  }
  return Watched(name, previous_->Open(path, mode));
}

// A file made without a name is made for its target.
std::unique_ptr<FileStream> FaultyFileSystem::CreateUnnamed(const char* path, const char* mode) {
  if (refused_.count(path)) return nullptr;
  return Watched(path, previous_->CreateUnnamed(path, mode));
}

std::unique_ptr<FileStream> FaultyFileSystem::Watched(const std::string& name,
                                                      std::unique_ptr<FileStream> real) {
  if (!real) return nullptr;
  auto limit = write_limits_.find(name);
  return std::make_unique<FaultyStream>(this, std::move(real),
                                        limit == write_limits_.end() ? kNoLimit : limit->second);
}

std::size_t FaultyFileSystem::Allow(std::size_t count, bool* fails) {
  if (!armed_) return count;
  // Counting goes on after the fault, so one Arm fails at most one write. With fail_at 0 none
  // fails, as the first write is already number 1.
  if (++writes_ != fail_at_) return count;
  *fails = true;
  fault_happened_ = true;
  // Halves round down: 5 bytes become 2, and a single byte becomes none.
  return fault_ == WriteFault::kHalfWritten ? count / 2 : 0;
}
