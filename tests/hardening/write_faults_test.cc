// Every operation that writes, failed at each of its writes in turn through the engine's file seam
// and for real under a file-size limit. After each failure the operation has not reported success,
// the library still opens, its header counts match its entries, and every entry stored before the
// operation is there byte for byte (as it was, or as the operation would have left it).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/record/libdata.h"
#include "engine/library.h"
#include "engine/record/libset.h"
#include "tests/hardening/hardening_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace fs = std::filesystem;

namespace {

// Each operation must return kOk on a fresh fixture and write at least once through the file seam,
// or the tests below fail before they inject anything. The name also becomes part of the test's
// name.
struct Operation {
  const char* name;
  const char* target;  // the file the operation writes besides the library, or null
  std::function<Result(LIBRARY&)> run;
};

// GoogleTest finds this overload by the argument's namespace and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

// T and type must agree, as LIBGROUP does with kTypeGroup. A missing entry throws, so the test
// fails with the entry's name and no null pointer goes on to the operation.
template <class T>
T* Lookup(LIBRARY& library, const char* name, const char* version, s16 type) {
  T* entry = nullptr;
  if (library.Find(Text(name), version, type, &entry) != Result::kOk)
    throw std::runtime_error(std::string("fixture lacks ") + name);
  return entry;
}

Result RewriteData(LIBRARY& library, const char* name, const char* value) {
  LIBDATA* item = Lookup<LIBDATA>(library, name, nullptr, kTypeData);
  return library.SetDataValue(item, value);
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
         // Looked up inside the operation because each run opens a new LIBRARY; a pointer kept
         // from an earlier run would belong to a library already closed.
         return l.SetDescription(Lookup<LIBFILE>(l, "A.C", "2", kTypeFile), "changed");
       }},
      {"group_description", nullptr,
       [](LIBRARY& l) {
         return l.SetDescription(Lookup<LIBGROUP>(l, "G1", nullptr, kTypeGroup), "new");
       }},
      {"class_description", nullptr,
       [](LIBRARY& l) {
         return l.SetDescription(Lookup<LIBCLASS>(l, "K1", nullptr, kTypeClass), "new");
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

class WriteFaults : public HardeningFolder, public testing::WithParamInterface<Operation> {
 protected:
  // Runs the operation on a freshly reset library between arm() and disarm(), then adds a group
  // to the same open library: what a failed operation leaves in memory must still match the file.
  Result RunOperation(const std::function<void()>& arm, const std::function<void()>& disarm) {
    Reset(GetParam().target);
    // Opened before arm(), so that neither a fault nor a size limit can touch the loading.
    LIBRARY library(kLibrary, "r+b");
    if (!library.IsLoaded()) throw std::runtime_error("fixture does not load");
    arm();
    Result status = GetParam().run(library);
    // Taken before the extra group is added, which would otherwise be counted as growth of the
    // operation itself.
    grown_ = library.AppendPosition() - static_cast<std::int64_t>(fixture_.size());
    // Must come before AddGroup, or the fault or limit could fail that call as well and the check
    // would say nothing about the operation.
    disarm();
    EXPECT_EQ(library.AddGroup(Text("AFTER"), "added after the operation"), Result::kOk)
        << "the library is not usable after the operation";
    return status;
  }

  // What the operation leaves behind when nothing fails.
  void RecordSuccess() {
    // Callers wrap this method in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT here leaves
    // only this method and not the test.
    Result status = RunOperation([] {}, [] {});
    ASSERT_EQ(status, Result::kOk);
    // RunOperation has closed the library by now, and these bytes include the AFTER group, just as
    // a library does after a failed run followed by a successful AddGroup.
    success_ = ReadFile(kLibrary);
    if (GetParam().target)
      target_size_ = static_cast<std::int64_t>(fs::file_size(GetParam().target));
  }

  // Only create passes new.lib on, and it is picked by its name: renaming that entry in
  // Operations() means changing the comparison here too. Compress also has a library as its target
  // but passes null.
  void ExpectFailedAndSound(Result status) {
    EXPECT_NE(status, Result::kOk) << "a failed write was reported as success";
    ExpectSoundAfterFailure(success_,
                            std::string(GetParam().name) == "create" ? "new.lib" : nullptr);
  }

  std::string success_;
  std::int64_t target_size_ = 0;
  // Every run overwrites this, failed ones included, so a test that needs the value of the
  // successful run must copy it first.
  std::int64_t grown_ = 0;  // how far the last run moved the library's append position
};

TEST_P(WriteFaults, EachWriteFailingInTurnLeavesTheLibrarySound) {
  ASSERT_NO_FATAL_FAILURE(RecordSuccess());
  FaultyFileSystem faults;
  // A dry run: armed with 0 no write fails, since failing writes are numbered from 1, and the run
  // only counts them. With 3 writes counted, the loops below make 2 * 3 = 6 faulty runs.
  ASSERT_EQ(
      RunOperation([&] { faults.Arm(0, WriteFault::kNothingWritten); }, [&] { faults.Disarm(); }),
      Result::kOk);
  const int writes = faults.WritesCounted();
  ASSERT_GT(writes, 0) << "the operation wrote nothing through the file seam";
  for (WriteFault fault : {WriteFault::kNothingWritten, WriteFault::kHalfWritten}) {
    for (int failing = 1; failing <= writes; ++failing) {
      SCOPED_TRACE("write " + std::to_string(failing) + " of " + std::to_string(writes) +
                   (fault == WriteFault::kHalfWritten ? ", half written" : ", nothing written"));
      Result status = RunOperation([&] { faults.Arm(failing, fault); }, [&] { faults.Disarm(); });
      // Without this, a run that made fewer writes than the dry run would meet no fault, and its
      // result would prove nothing.
      ASSERT_TRUE(faults.FaultHappened());
      ExpectFailedAndSound(status);
      if (HasFailure()) return;
    }
  }
}

TEST_P(WriteFaults, AFullDiskAtAnyByteLeavesTheLibrarySound) {
  ASSERT_NO_FATAL_FAILURE(RecordSuccess());
  const bool writes_target = GetParam().target != nullptr;
  // The limit is on a file's size. A target is measured from zero, while the library already holds
  // the fixture's bytes and only its growth can run out of room: with a fixture of 1000 bytes and
  // a growth of 200, a room of 50 means a limit of 1050.
  const std::int64_t base = writes_target ? 0 : static_cast<std::int64_t>(fixture_.size());
  const std::int64_t growth = writes_target ? target_size_ : grown_;
  if (growth <= 0) {
    // An operation that only rewrites in place needs no room on a full disk.
    std::unique_ptr<FileSizeLimit> limit;
    // The limit equals the size the file already has, so appending even one byte would fail, and
    // the operation is expected to succeed all the same.
    EXPECT_EQ(RunOperation([&] { limit = std::make_unique<FileSizeLimit>(base); },
                           [&] { limit.reset(); }),
              Result::kOk);
    return;
  }
  // Each room must be smaller than growth, since every run in this loop is expected to fail.
  for (std::int64_t room : RoomsShortOf(growth)) {
    SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(growth) + " bytes");
    std::unique_ptr<FileSizeLimit> limit;
    // Holding the limit in a pointer lets the two lambdas start it after the library is open and
    // lift it before the extra group is added.
    Result status = RunOperation([&] { limit = std::make_unique<FileSizeLimit>(base + room); },
                                 [&] { limit.reset(); });
    ExpectFailedAndSound(status);
    if (HasFailure()) return;
  }
}

// Each entry of Operations() runs through both tests above, so a new writing operation needs only
// a new entry there. GoogleTest requires the generated names to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryWritingOperation, WriteFaults, testing::ValuesIn(Operations()),
                         [](const testing::TestParamInfo<Operation>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
