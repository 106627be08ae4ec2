// Member data larger than the engine's copy block: the bytes and checksum stored and extracted,
// progress as the data move, memory that stays flat for any member size, and a copy that fails
// at any block, through the file seam or on a full disk, which leaves the library as it was and
// no target behind.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/support/failing_stream.h"
#include "tests/support/file_size_limit.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// Larger than several copy blocks, and no multiple of any block size.
constexpr std::int64_t kLargeSize = (std::int64_t{5} << 20) + 17;
// The engine copies in blocks of this size.
constexpr std::int64_t kCopyBlock = 256 << 10;

std::string RandomBytes(std::int64_t size) {
  std::mt19937 random(7);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The process's peak resident memory since the last ResetPeakMemory(), in KiB.
std::int64_t PeakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::vector<s32> reported;
void Record(s32 remaining) { reported.push_back(remaining); }

// Something that makes the library refuse to grow past a position for as long as it lives.
using Refusal = std::function<std::shared_ptr<void>(std::int64_t position)>;

class LargeCopyTest : public EngineTest {
 protected:
  // Makes TEST.LIB with a first version of BIG.DAT, and big.dat a large source for the second;
  // the source's bytes.
  std::string PrepareSecondVersion();
  void ExpectFailedAddsLeaveTheLibraryAsItWas(const std::string& data,
                                              const std::vector<std::int64_t>& offsets,
                                              const Refusal& refuse_from);
};

// Records where the library's stream stood each time it was told to send out what it holds (a
// flush, or the hint after each block of a copy to start writing behind): the places where a full
// disk meets writes of the stream's own, besides those the stream makes when its buffer fills.
class FlushRecorder : public FileSystem {
 public:
  FlushRecorder() : previous_(CurrentFileSystem()) { InstallFileSystem(this); }
  ~FlushRecorder() override { InstallFileSystem(previous_); }
  const std::vector<std::int64_t>& positions() const { return positions_; }

  std::unique_ptr<FileStream> Open(const char* path, const char* mode) override {
    std::unique_ptr<FileStream> real = previous_->Open(path, mode);
    if (real == nullptr || std::string(path) != "TEST.LIB") return real;
    return std::make_unique<RecordingStream>(std::move(real), &positions_);
  }
  FileIdentity Identify(const char* path) override { return previous_->Identify(path); }
  FileKind Examine(const char* path) override { return previous_->Examine(path); }
  bool Replace(const char* from, const char* to) override { return previous_->Replace(from, to); }
  bool Remove(const char* path) override { return previous_->Remove(path); }

 private:
  class RecordingStream : public FailingStream {
   public:
    RecordingStream(std::unique_ptr<FileStream> real, std::vector<std::int64_t>* positions)
        : FailingStream(std::move(real)), positions_(positions) {}
    std::size_t Write(const void* buffer, std::size_t count) override {
      return inner().Write(buffer, count);
    }
    bool Flush() override {
      positions_->push_back(inner().Tell());
      return FailingStream::Flush();
    }
    void WriteBehind() override {
      positions_->push_back(inner().Tell());
      FailingStream::WriteBehind();
    }

   private:
    std::vector<std::int64_t>* positions_;
  };

  FileSystem* previous_;
  std::vector<std::int64_t> positions_;
};

TEST_F(LargeCopyTest, StoresAndExtractsEveryByteAndReportsProgressAsTheDataMove) {
  std::string data = RandomBytes(kLargeSize);
  auto library = CreateAndOpen();
  WriteSource("big.dat", data);
  reported.clear();
  std::string path = "big.dat";
  LIBFILE* version = nullptr;
  ASSERT_EQ(library->AddFile(path.data(), kFileTime, kFileDate, Record, &version, 1), Result::kOk);

  std::string stored = ReadFile("TEST.LIB");
  std::size_t at = static_cast<std::size_t>(version->Offset());
  VersionFields fields = AddedVersion("BIG.DAT", S32At(stored, at + 12 + 103));
  EXPECT_TRUE(stored.substr(at) == VersionRecord(at, fields, data));  // data and checksum
  ASSERT_GE(reported.size(), 2u);
  EXPECT_LT(reported.front(), kLargeSize);
  EXPECT_EQ(reported.back(), 0);
  for (std::size_t i = 1; i < reported.size(); ++i) EXPECT_LT(reported[i], reported[i - 1]);

  EXPECT_EQ(library->Extract(Text("big.dat"), nullptr, "copy.dat"), Result::kOk);
  EXPECT_TRUE(ReadFile("copy.dat") == data);
}

TEST_F(LargeCopyTest, MemoryStaysFlatWhateverTheMemberSize) {
  auto library = CreateAndOpen();
  FaultyFileSystem files;
  std::vector<std::int64_t> peaks;
  for (std::int64_t size : {std::int64_t{1} << 20, std::int64_t{64} << 20}) {
    std::string name = "M" + std::to_string(size >> 20) + ".DAT";
    files.FakeSize(name, size);
    ResetPeakMemory();
    ASSERT_EQ(Add(*library, name), Result::kOk);
    ASSERT_EQ(library->Extract(Text(name), nullptr, "out.dat"), Result::kOk);
    ASSERT_EQ(fs::file_size("out.dat"), static_cast<std::uintmax_t>(size));
    peaks.push_back(PeakMemoryKiB());
  }
  ASSERT_GT(peaks[0], 0);
  // 63 MiB more data: no more than a couple of MiB more memory.
  EXPECT_LT(peaks[1] - peaks[0], 2048) << peaks[0] << " KiB, then " << peaks[1] << " KiB";
}

// Failing positions from the start of a large version's entry to its checksum: every 64 KiB,
// the edges of the entry, and near its end.
std::vector<std::int64_t> FailingOffsets() {
  std::vector<std::int64_t> offsets = {0, 12, 118, 119, 120};
  for (std::int64_t at = 64 << 10; at < kLargeSize; at += 64 << 10) {
    offsets.insert(offsets.end(), {at + 119 - 1, at + 119, at + 119 + 1});
  }
  for (std::int64_t back : {5, 4, 1}) offsets.push_back(119 + kLargeSize + 4 - back);
  return offsets;
}

std::string LargeCopyTest::PrepareSecondVersion() {
  const std::string data = RandomBytes(kLargeSize);
  auto library = CreateAndOpen();
  EXPECT_EQ(AddContent(*library, "big.dat", "first"), Result::kOk);
  WriteSource("big.dat", data);
  return data;
}

// Adds the second version once for each offset, with the library refusing to grow past that
// offset into the new entry, and checks that each failed add leaves the header and every entry as
// they were; then that an add without a fault writes over what the failures left.
void LargeCopyTest::ExpectFailedAddsLeaveTheLibraryAsItWas(const std::string& data,
                                                           const std::vector<std::int64_t>& offsets,
                                                           const Refusal& refuse_from) {
  const std::string before = ReadFile("TEST.LIB");
  const std::int64_t append = static_cast<std::int64_t>(before.size());
  for (std::int64_t offset : offsets) {
    SCOPED_TRACE("the library refuses to grow from " + std::to_string(offset) +
                 " bytes into the entry");
    {
      std::shared_ptr<void> refusal = refuse_from(append + offset);
      auto library = Open();
      EXPECT_EQ(Add(*library, "big.dat"), Result::kWriteFailed);
      EXPECT_EQ(Counts(*library, "BIG.DAT"), (std::vector<s32>{1, 1, 0}));
    }
    std::string after = ReadFile("TEST.LIB");
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0);  // header and every entry as before
    auto library = Open();
    ASSERT_TRUE(library->IsLoaded());
    EXPECT_EQ(Counts(*library, "BIG.DAT"), (std::vector<s32>{1, 1, 0}));
    EXPECT_EQ(library->AppendPosition(), append);
  }
  auto library = Open();
  ASSERT_EQ(Add(*library, "big.dat"), Result::kOk);
  EXPECT_EQ(library->Extract(Text("big.dat"), "2", "copy.dat"), Result::kOk);
  EXPECT_TRUE(ReadFile("copy.dat") == data);
}

TEST_F(LargeCopyTest, AnAddFailingAtAnyBlockLeavesTheLibraryAsItWas) {
  const std::string data = PrepareSecondVersion();
  ExpectFailedAddsLeaveTheLibraryAsItWas(data, FailingOffsets(), [](std::int64_t position) {
    auto files = std::make_shared<FaultyFileSystem>();
    files->FailWritesFrom("TEST.LIB", position);
    return files;
  });
}

// A full disk, met at the edges of the entry and by every write the stream makes when it is told
// to send out what it holds: the disk fills one byte and a little before each such place, and at
// it. Among them are the end of the first block, which lines the rest up with the file's pages,
// and the hint that starts the disk writing while the copy goes on.
TEST_F(LargeCopyTest, AnAddOnAFullDiskLeavesTheLibraryAsItWasWhereverTheDiskFills) {
  const std::string data = PrepareSecondVersion();
  const std::string before = ReadFile("TEST.LIB");
  const std::int64_t append = static_cast<std::int64_t>(before.size());
  std::vector<std::int64_t> positions;
  {
    FlushRecorder recorder;
    auto library = Open();
    ASSERT_EQ(Add(*library, "big.dat"), Result::kOk);
    positions = recorder.positions();
  }
  ASSERT_GE(positions.size(), std::size_t{kLargeSize / kCopyBlock});
  WriteFile("TEST.LIB", before);
  std::set<std::int64_t> offsets = {0, 118, 119, 120, kLargeSize + 122};
  for (std::int64_t position : positions) {
    for (std::int64_t back : {64, 1, 0}) {
      std::int64_t offset = position - append - back;
      if (offset >= 0 && offset < kLargeSize + 123) offsets.insert(offset);
    }
  }
  ExpectFailedAddsLeaveTheLibraryAsItWas(
      data, {offsets.begin(), offsets.end()},
      [](std::int64_t position) { return std::make_shared<FileSizeLimit>(position); });
}

TEST_F(LargeCopyTest, AnExtractionFailingAtAnyBlockLeavesTheOldTargetAndNoOtherFile) {
  const std::string data = RandomBytes(kLargeSize);
  {
    auto library = CreateAndOpen();
    WriteSource("big.dat", data);
    ASSERT_EQ(Add(*library, "big.dat"), Result::kOk);
  }
  fs::create_directory("out");
  fs::current_path("out");
  for (std::int64_t offset : FailingOffsets()) {
    std::int64_t at = std::max<std::int64_t>(offset - 119, 0);
    if (at >= kLargeSize) continue;
    SCOPED_TRACE("writes fail from byte " + std::to_string(at));
    WriteFile("BIG.DAT", "old text");
    FaultyFileSystem files;
    files.FailWritesFrom("BIG.DAT", at);
    auto library = Open("../TEST.LIB");
    EXPECT_EQ(library->Extract(Text("big.dat"), nullptr, nullptr), Result::kWriteFailed);
    EXPECT_EQ(ReadFile("BIG.DAT"), "old text");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"BIG.DAT"});
  }
}

}  // namespace
}  // namespace enginetest
