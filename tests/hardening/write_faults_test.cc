// Every operation that writes, failed at each of its writes in turn through the engine's file seam
// and for real under a file-size limit. After each failure the operation has not reported success,
// the library still opens, its header counts match its entries, and every entry stored before the
// operation is there byte for byte (as it was, or as the operation would have left it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "faulty_file_system.h"
#include "engine/front_end.h"
#include "engine/libdata.h"
#include "engine/library.h"
#include "engine/libset.h"
#include "stored_library.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLibrary[] = "work.lib";

struct Operation {
  const char* name;
  const char* target;  // the file the operation writes besides the library, or null
  std::function<s32(LIBRARY&)> run;
};

// The engine folds names in place, so every name handed over is a fresh copy.
struct Text {
  explicit Text(const char* text) : value(text) {}
  operator char*() { return value.data(); }
  std::string value;
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

template <class T>
T* Lookup(LIBRARY& library, const char* name, const char* version, s16 type) {
  T* entry = nullptr;
  if (library.Find(Text(name), version, type, &entry) != kStatusOk)
    throw std::runtime_error(std::string("fixture lacks ") + name);
  return entry;
}

s32 RewriteData(LIBRARY& library, const char* name, const char* value) {
  LIBDATA* item = Lookup<LIBDATA>(library, name, nullptr, kTypeData);
  item->SetValueKeepingLength(value);
  return item->Rewrite(library.File());
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"create", "new.lib",
       [](LIBRARY&) { return LIBRARY::Create("new.lib", "made under faults", "secret"); }},
      {"add_new_member", nullptr,
       [](LIBRARY& l) { return l.AddFile(Text("src/C.C"), 0x1234, 0x5678, nullptr, nullptr, 1); }},
      {"add_version", nullptr,
       [](LIBRARY& l) { return l.AddFile(Text("src/A.C"), 0x1234, 0x5678, nullptr, nullptr, 1); }},
      {"delete_version", nullptr, [](LIBRARY& l) { return l.DeleteVersion(Text("A.C"), "1"); }},
      {"version_description", nullptr,
       [](LIBRARY& l) {
         return Lookup<LIBFILE>(l, "A.C", "2", kTypeFile)->SetDescription(l.File(), "changed");
       }},
      {"group_description", nullptr,
       [](LIBRARY& l) {
         return Lookup<LIBGROUP>(l, "G1", nullptr, kTypeGroup)->SetDescription(l.File(), "new");
       }},
      {"class_description", nullptr,
       [](LIBRARY& l) {
         return Lookup<LIBCLASS>(l, "K1", nullptr, kTypeClass)->SetDescription(l.File(), "new");
       }},
      {"library_description", nullptr,
       [](LIBRARY& l) { return RewriteData(l, kDescriptionItem, "Changed description"); }},
      {"password", nullptr, [](LIBRARY& l) { return RewriteData(l, kPasswordItem, "NEWPASS"); }},
      {"add_group", nullptr, [](LIBRARY& l) { return l.AddGroup(Text("G3"), "third group"); }},
      {"delete_group", nullptr,
       [](LIBRARY& l) { return l.MarkDeleted(Lookup<LIBGROUP>(l, "G2", nullptr, kTypeGroup)); }},
      {"add_class", nullptr, [](LIBRARY& l) { return l.AddClass(Text("K2"), "second class"); }},
      {"delete_class", nullptr, [](LIBRARY& l) { return l.DeleteClass(Text("K1")); }},
      {"add_to_group", nullptr, [](LIBRARY& l) { return l.AddToGroup(Text("A.C"), Text("G2")); }},
      {"add_to_group_again", nullptr,
       [](LIBRARY& l) { return l.AddToGroup(Text("A.C"), Text("G1")); }},
      {"remove_from_group", nullptr,
       [](LIBRARY& l) { return l.RemoveFromGroup(Text("A.C"), Text("G1")); }},
      {"add_to_class", nullptr,
       [](LIBRARY& l) { return l.AddToClass(Text("K1"), Text("A.C"), "2"); }},
      {"remove_from_class", nullptr,
       [](LIBRARY& l) { return l.RemoveFromClass(Text("K1"), Text("A.C"), "1"); }},
      {"empty_group", nullptr, [](LIBRARY& l) { return l.EmptyGroup(Text("G1")); }},
      {"add_data", nullptr, [](LIBRARY& l) { return l.AddData(Text("OWNER"), "the tests"); }},
      {"compress", "packed.lib", [](LIBRARY& l) { return l.Compress("packed.lib"); }},
      {"report", "report.txt", [](LIBRARY& l) { return l.List("report.txt"); }},
      {"extract", "A.C", [](LIBRARY& l) { return l.Extract(Text("A.C"), "1", nullptr); }},
      {"extract_group", "B.C", [](LIBRARY& l) { return l.ExtractGroup(Text("G1")); }},
      {"extract_class", "B.C", [](LIBRARY& l) { return l.ExtractClass(Text("K1")); }},
  };
  return operations;
}

void WriteSource(const char* path, const std::string& content) { WriteWholeFile(path, content); }

void Add(LIBRARY& library, const char* path, const std::string& content) {
  WriteSource(path, content);
  ASSERT_EQ(library.AddFile(Text(path), 0x0800, 0x2a21, nullptr, nullptr, 1), kStatusOk);
}

// work.lib: A.C versions 1 and 2; B.C version 1 deleted and version 2; groups G1 (A.C, B.C) and
// G2 (empty); class K1 (A.C 1, B.C 2).
std::string BuildFixture() {
  fs::create_directory("src");
  EXPECT_EQ(LIBRARY::Create(kLibrary, "Hardening fixture", nullptr), kStatusOk);
  {
    LIBRARY library(kLibrary, "r+b");
    Add(library, "src/A.C", "alpha one\n");
    Add(library, "src/A.C", std::string(1500, 'a'));  // more than one copy buffer
    Add(library, "src/B.C", "beta one\n");
    Add(library, "src/B.C", "beta two\n");
    EXPECT_EQ(library.DeleteVersion(Text("B.C"), "1"), kStatusOk);
    EXPECT_EQ(library.AddGroup(Text("G1"), "group one"), kStatusOk);
    EXPECT_EQ(library.AddGroup(Text("G2"), "group two"), kStatusOk);
    EXPECT_EQ(library.AddToGroup(Text("A.C"), Text("G1")), kStatusOk);
    EXPECT_EQ(library.AddToGroup(Text("B.C"), Text("G1")), kStatusOk);
    EXPECT_EQ(library.AddClass(Text("K1"), "class one"), kStatusOk);
    EXPECT_EQ(library.AddToClass(Text("K1"), Text("A.C"), "1"), kStatusOk);
    EXPECT_EQ(library.AddToClass(Text("K1"), Text("B.C"), "2"), kStatusOk);
  }
  WriteSource("src/C.C", "gamma\n");
  return ReadWholeFile(kLibrary);
}

class WriteFaults : public testing::TestWithParam<Operation> {
 protected:
  void SetUp() override {
    InstallFrontEnd(FrontEndKind::kWindows, [](const char*) {});
    folder_ = fs::temp_directory_path() / ("pomrel-faults-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
    fixture_ = BuildFixture();
    StoredLibrary stored = ReadStoredLibrary(kLibrary);
    ASSERT_TRUE(stored.consistent) << stored.problem;
    fixture_entries_ = stored.entries;
  }
  void TearDown() override {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder_);
  }

  // Puts the fixture back and removes what an earlier run wrote.
  void Reset() {
    WriteWholeFile(kLibrary, fixture_);
    if (GetParam().target) fs::remove(GetParam().target);
  }

  // Runs the operation on a freshly reset library between arm() and disarm(), then adds a group
  // to the same open library: what a failed operation leaves in memory must still match the file.
  s32 RunOperation(const std::function<void()>& arm, const std::function<void()>& disarm) {
    Reset();
    LIBRARY library(kLibrary, "r+b");
    if (!library.IsLoaded()) throw std::runtime_error("fixture does not load");
    arm();
    s32 status = GetParam().run(library);
    grown_ = library.AppendPosition() - static_cast<std::int64_t>(fixture_.size());
    disarm();
    EXPECT_EQ(library.AddGroup(Text("AFTER"), "added after the operation"), kStatusOk)
        << "the library is not usable after the operation";
    return status;
  }

  // What the operation leaves behind when nothing fails.
  void RecordSuccess() {
    s32 status = RunOperation([] {}, [] {});
    ASSERT_EQ(status, kStatusOk);
    success_ = ReadWholeFile(kLibrary);
    if (GetParam().target) target_size_ = static_cast<std::int64_t>(fs::file_size(GetParam().target));
  }

  // The checks after a failed run.
  void ExpectSoundAfterFailure(s32 status) {
    EXPECT_NE(status, kStatusOk) << "a failed write was reported as success";
    StoredLibrary stored = ReadStoredLibrary(kLibrary);
    ASSERT_TRUE(stored.consistent) << stored.problem;
    {
      LIBRARY reopened(kLibrary, "r+b");
      EXPECT_TRUE(reopened.IsLoaded());
    }
    const std::string after = ReadWholeFile(kLibrary);
    for (const StoredEntry& entry : fixture_entries_) {
      const std::string now = after.substr(entry.offset, entry.bytes.size());
      EXPECT_TRUE(now == entry.bytes || now == success_.substr(entry.offset, entry.bytes.size()))
          << "entry at offset " << entry.offset << " (type " << entry.type << ", " << entry.name
          << ") is neither as it was nor as the operation would leave it";
    }
    if (std::string(GetParam().name) == "create" && fs::exists("new.lib")) {
      LIBRARY created("new.lib", "r+b");
      StoredLibrary made = ReadStoredLibrary("new.lib");
      EXPECT_TRUE(!created.IsLoaded() || made.consistent) << made.problem;
    }
  }

  fs::path folder_;
  std::string fixture_;
  std::vector<StoredEntry> fixture_entries_;
  std::string success_;
  std::int64_t target_size_ = 0;
  std::int64_t grown_ = 0;  // how far the last run moved the library's append position
};

TEST_P(WriteFaults, EachWriteFailingInTurnLeavesTheLibrarySound) {
  ASSERT_NO_FATAL_FAILURE(RecordSuccess());
  FaultyFileSystem faults;
  ASSERT_EQ(RunOperation([&] { faults.Arm(0, WriteFault::kNothingWritten); },
                         [&] { faults.Disarm(); }),
            kStatusOk);
  const int writes = faults.WritesCounted();
  ASSERT_GT(writes, 0) << "the operation wrote nothing through the file seam";
  for (WriteFault fault : {WriteFault::kNothingWritten, WriteFault::kHalfWritten}) {
    for (int failing = 1; failing <= writes; ++failing) {
      SCOPED_TRACE("write " + std::to_string(failing) + " of " + std::to_string(writes) +
                   (fault == WriteFault::kHalfWritten ? ", half written" : ", nothing written"));
      s32 status = RunOperation([&] { faults.Arm(failing, fault); }, [&] { faults.Disarm(); });
      ASSERT_TRUE(faults.FaultHappened());
      ExpectSoundAfterFailure(status);
      if (HasFailure()) return;
    }
  }
}

// A file-size limit makes the kernel refuse to grow a file past it (EFBIG), as a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::int64_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_P(WriteFaults, AFullDiskAtAnyByteLeavesTheLibrarySound) {
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_NO_FATAL_FAILURE(RecordSuccess());
  const bool writes_target = GetParam().target != nullptr;
  const std::int64_t base = writes_target ? 0 : static_cast<std::int64_t>(fixture_.size());
  const std::int64_t growth = writes_target ? target_size_ : grown_;
  if (growth <= 0) {
    // An operation that only rewrites in place needs no room on a full disk.
    std::unique_ptr<FileSizeLimit> limit;
    EXPECT_EQ(RunOperation([&] { limit = std::make_unique<FileSizeLimit>(base); },
                           [&] { limit.reset(); }),
              kStatusOk);
    return;
  }
  const std::int64_t step = std::max<std::int64_t>(1, growth / 40);
  for (std::int64_t room = 0; room < growth; room += step) {
    SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(growth) + " bytes");
    std::unique_ptr<FileSizeLimit> limit;
    s32 status = RunOperation([&] { limit = std::make_unique<FileSizeLimit>(base + room); },
                              [&] { limit.reset(); });
    ExpectSoundAfterFailure(status);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWritingOperation, WriteFaults, testing::ValuesIn(Operations()),
                         [](const testing::TestParamInfo<Operation>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
