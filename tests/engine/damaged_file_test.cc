// Damaged or hostile files are not libraries: the engine neither crashes nor hangs on them, reads
// and allocates only what the file holds, answers every operation with 7 and writes nothing.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::AnyOf;

// Where the records of the base library stand.
struct Layout {
  // Byte offsets from the start of the file, filled in by BuildBase. All but end point at the
  // first byte of a record's entry header; end is where the next entry would be appended.
  std::int64_t module = 0, version1 = 0, version2 = 0, group = 0, klass = 0, end = 0;
};

struct Damage {
  // Also becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* label;
  // Changes the bytes in place and may shorten or extend them. The layout describes the undamaged
  // file, so its offsets hold only up to the point where the length is changed.
  std::function<void(std::string& bytes, const Layout& at)> apply;
};

// GoogleTest finds this through the namespace of Damage, so it has to stay in the same one;
// otherwise the raw bytes of the struct would be printed.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.label; }

class BaseLibrary : public EngineTest {
 protected:
  // A.C with versions 1 and 2, group G holding it, class C holding version 1.
  void BuildBase(Layout& at) {
    // The library is closed when this method returns, so callers can read the finished file and
    // replace it. The offsets are asked from the engine instead of being written down as numbers,
    // which keeps the damages aimed at the right records if names or contents here change.
    auto library = CreateAndOpen();
    LIBFILE* version = nullptr;
    WriteSource("src/a.c", "aaaa");
    ASSERT_EQ(Add(*library, "src/a.c", &version), Result::kOk);
    at.version1 = version->Offset();
    WriteSource("src/a.c", "bb");
    ASSERT_EQ(Add(*library, "src/a.c", &version), Result::kOk);
    at.version2 = version->Offset();
    EXPECT_EQ(library->AddGroup(Text("g"), "desc"), Result::kOk);
    EXPECT_EQ(library->AddClass(Text("c"), ""), Result::kOk);
    EXPECT_EQ(library->AddToGroup(Text("a.c"), Text("g")), Result::kOk);
    EXPECT_EQ(library->AddToClass(Text("c"), Text("a.c"), "1"), Result::kOk);
    LIBENTRY* entry = nullptr;
    ASSERT_EQ(library->Find(Text("A.C"), nullptr, kTypeModule, &entry), Result::kOk);
    at.module = entry->Offset();
    ASSERT_EQ(library->Find(Text("G"), nullptr, kTypeGroup, &entry), Result::kOk);
    at.group = entry->Offset();
    ASSERT_EQ(library->Find(Text("C"), nullptr, kTypeClass, &entry), Result::kOk);
    at.klass = entry->Offset();
    at.end = library->AppendPosition();
  }
};

class DamagedFileTest : public BaseLibrary, public ::testing::WithParamInterface<Damage> {};

// Writes the damaged bytes over a good library, opens that file for update and tries the
// operations one after another on the same object. Each must report failure, and the comparison at
// the end covers them all: one write by any of them would change the file.
TEST_P(DamagedFileTest, IsNotALibraryAndNothingIsWritten) {
  Layout at;
  // An ASSERT that fails inside BuildBase returns only from BuildBase. Without this wrapper the
  // test would go on with offsets that are still 0 and damage the header instead.
  ASSERT_NO_FATAL_FAILURE(BuildBase(at));
  std::string bytes = ReadFile("TEST.LIB");
  // The damages that add a record put it at the end of the string but write at.end into it as its
  // offset. The two must agree, or the file would be refused for a wrong offset and not for the
  // damage being tested.
  ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), at.end);
  GetParam().apply(bytes, at);
  WriteFile("TEST.LIB", bytes);
  // Gives the Add below a source file that exists, so its failure can only come from the library.
  WriteSource("src/b.c", "new");

  LIBRARY library("TEST.LIB", "r+b");
  EXPECT_FALSE(library.IsLoaded());
  LIBENTRY* entry = nullptr;
  LIBFILE* version = nullptr;
  LIBGROUP* group = nullptr;
  EXPECT_EQ(library.Find(Text("A.C"), nullptr, kTypeFile, &entry), Result::kNoLibrary);
  EXPECT_EQ(library.Find(Text("DATE"), nullptr, kTypeData, &entry), Result::kNoLibrary);
  EXPECT_EQ(Add(library, "src/b.c"), Result::kNoLibrary);
  EXPECT_EQ(Add(library, "src/a.c"), Result::kNoLibrary);
  EXPECT_EQ(library.Extract(Text("A.C"), nullptr, nullptr), Result::kNoLibrary);
  EXPECT_EQ(library.DeleteVersion(Text("A.C"), "1"), Result::kNoLibrary);
  EXPECT_EQ(library.LastVersion(Text("A.C")), 0);
  EXPECT_NE(library.FindVersionByDate(Text("A.C"), kFileTime, kFileDate, &version), Result::kOk);
  EXPECT_EQ(library.AddGroup(Text("h"), ""), Result::kNoLibrary);
  EXPECT_EQ(library.AddClass(Text("d"), ""), Result::kNoLibrary);
  // Either status is accepted here, because what matters is that the membership is refused and the
  // file stays as it was.
  EXPECT_THAT(library.AddToGroup(Text("A.C"), Text("G")),
              AnyOf(Result::kNotFound, Result::kNoLibrary));
  EXPECT_THAT(library.RemoveFromGroup(Text("A.C"), Text("G")),
              AnyOf(Result::kNotFound, Result::kNoLibrary));
  EXPECT_EQ(library.AddToClass(Text("C"), Text("A.C"), "2"), Result::kNoLibrary);
  EXPECT_EQ(library.RemoveFromClass(Text("C"), Text("A.C"), "1"), Result::kNoLibrary);
  EXPECT_EQ(library.ExtractGroup(Text("G")), Result::kNoLibrary);
  EXPECT_EQ(library.ExtractClass(Text("C")), Result::kNoLibrary);
  EXPECT_EQ(library.DeleteClass(Text("C")), Result::kNoLibrary);
  EXPECT_EQ(library.EmptyGroup(Text("G")), Result::kNoLibrary);
  EXPECT_EQ(library.FindGroupByNumber(1, &group), Result::kNotFound);
  EXPECT_EQ(library.AddData(Text("NOTE"), "x"), Result::kNoLibrary);
  EXPECT_EQ(library.CountEntries(kTypeFile, EntryState::kActive), 0);
  EXPECT_EQ(library.Compress("NEW.LIB"), Result::kNoLibrary);
  EXPECT_EQ(library.List("report.txt"), Result::kNoLibrary);
  EXPECT_EQ(ReadFile("report.txt"), "");

  EXPECT_EQ(ReadFile("TEST.LIB"), bytes);
  EXPECT_FALSE(FileExists("A.C"));
}

// A valid header length here is 73: 64 fixed bytes, the 8 letters of TEST.LIB and a NUL. So 64
// leaves no room for the name and 74 is one byte too long. The active count stands at byte 20 and
// the deleted count at 24; the base library has nothing deleted, so a 1 there promises one entry
// more than the file holds. Each row should break one thing only, or an earlier check would hide
// the one it is meant for.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedFileTest,
    ::testing::Values(
        Damage{"NoSignature", [](std::string& b, const Layout&) { b[14] = 'x'; }},
        Damage{"EmptyFile", [](std::string& b, const Layout&) { b.clear(); }},
        Damage{"ShortHeader", [](std::string& b, const Layout&) { b.resize(40); }},
        Damage{"HeaderLengthWithoutName", [](std::string& b, const Layout&) { PutS32(b, 0, 64); }},
        Damage{"HeaderLengthNegative", [](std::string& b, const Layout&) { PutS32(b, 0, -8); }},
        // Found by fuzz_library: the name's length was computed in 32 bits and overflowed.
        Damage{"HeaderLengthMostNegative",
               [](std::string& b, const Layout&) { PutS32(b, 0, INT32_MIN); }},
        Damage{"HeaderLengthPastEnd",
               [](std::string& b, const Layout&) { PutS32(b, 0, 0x7FFFFFF0); }},
        Damage{"HeaderLengthOffByOne", [](std::string& b, const Layout&) { PutS32(b, 0, 74); }},
        Damage{"ActiveCountHuge",
               [](std::string& b, const Layout&) { PutS32(b, 20, 0x7FFFFFFF); }},
        Damage{"CountsSumOverflows",
               [](std::string& b, const Layout&) {
                 // Each count alone is a valid positive number, but together they make 4294967294,
                 // which a signed 32-bit sum would turn into -2. A check for "too many entries"
                 // done in that width would let the file pass.
                 PutS32(b, 20, 0x7FFFFFFF);
                 PutS32(b, 24, 0x7FFFFFFF);
               }},
        Damage{"CountNegative", [](std::string& b, const Layout&) { PutS32(b, 20, -5); }},
        Damage{"OneEntryMoreThanTheFileHolds",
               [](std::string& b, const Layout&) { PutS32(b, 24, 1); }},
        Damage{"UnknownEntryType",
               [](std::string& b, const Layout& at) { PutS16(b, at.group, 7); }},
        Damage{"NegativeEntryType",
               [](std::string& b, const Layout& at) { PutS16(b, at.group, -1); }},
        Damage{"OffsetDoesNotMatch",
               [](std::string& b, const Layout& at) { PutS32(b, at.group + 4, 999); }},
        Damage{"VersionLengthPastEnd",
               [](std::string& b, const Layout& at) {
                 // The length field lies 6 bytes behind the 12-byte entry header. The value is 15
                 // below the s32 limit, so adding the record's position in 32 bits would overflow
                 // instead of giving a point past the end of the file.
                 PutS32(b, at.version1 + 12 + 6, 0x7FFFFFF0);
               }},
        Damage{"VersionLengthNegative",
               [](std::string& b, const Layout& at) { PutS32(b, at.version2 + 12 + 6, -100); }},
        Damage{"VersionLengthOneTooMany",
               [](std::string& b, const Layout& at) { PutS32(b, at.version1 + 12 + 6, 5); }},
        Damage{"GroupSlotCountHuge",
               [](std::string& b, const Layout& at) {
                 // Skips the entry header (12), "A.C" with its NUL (4) and three s32 counters (12)
                 // to reach the group slot count. At 4 bytes a slot, 0x40000000 slots need 4 GiB,
                 // a size that wraps to 0 in 32 bits.
                 PutS32(b, at.module + 12 + 4 + 12, 0x40000000);
               }},
        Damage{"GroupSlotCountNegative",
               [](std::string& b, const Layout& at) { PutS32(b, at.module + 12 + 4 + 12, -1); }},
        Damage{"ClassSlotCountPastEnd",
               [](std::string& b, const Layout& at) {
                 // The 16 covers the three counters and the group slot count, and the 8 covers the
                 // two group slots of the base library. If the member had another number of group
                 // slots, this offset would hit a different field.
                 PutS32(b, at.module + 12 + 4 + 16 + 8, 100000);
               }},
        Damage{"StringRunsToTheEnd",
               [](std::string& b, const Layout& at) {
                 // The class is the last record, so cutting here leaves its complete entry header
                 // and one letter. The header's counts still announce the entry, and a reader
                 // looking for the NUL must stop at the end of the file.
                 b.resize(at.klass + 12 + 1);  // the class name's first byte, no NUL
               }},
        Damage{"TruncatedLastEntry",
               [](std::string& b, const Layout& at) { b.resize(at.end - 2); }},
        Damage{"NameLongerThanItsBuffer",
               [](std::string& b, const Layout& at) {
                 b += DataItemRecord(at.end, std::string(100, 'N'), "value");
                 // The count has to go up with the added record. Otherwise the record would be
                 // mere bytes behind the last entry, which are ignored, and the library would load
                 // without the long name ever being read.
                 PutS32(b, 20, S32At(b, 20) + 1);
               }},
        Damage{"ValueLongerThanItsBuffer",
               [](std::string& b, const Layout& at) {
                 b += DataItemRecord(at.end, "NOTE", std::string(80, 'v'));
                 PutS32(b, 20, S32At(b, 20) + 1);
               }},
        Damage{"MemberNameLongerThanItsBuffer",
               [](std::string& b, const Layout& at) {
                 b += ModuleRecord(at.end, std::string(200, 'M'), 1, 1, 0);
                 PutS32(b, 20, S32At(b, 20) + 1);
               }}),
    [](const ::testing::TestParamInfo<Damage>& test) { return std::string(test.param.label); });

// A file that loads but whose numbers or counts stand at the s32 limit (found by fuzz_library
// under UndefinedBehaviorSanitizer): the operation that would pass the limit is refused and
// writes nothing.
struct Exhausted {
  const char* label;
  // Unlike a Damage, this must leave a file that still loads: the test asserts that before it runs
  // the operation.
  std::function<void(std::string& bytes, const Layout& at)> apply;
  // Gets the loaded library and makes the one call that would have to count past the limit; its
  // result is compared with status.
  std::function<Result(LIBRARY& library)> operation;
  Result status;
};

void PrintTo(const Exhausted& exhausted, std::ostream* out) { *out << exhausted.label; }

class ExhaustedNumberTest : public BaseLibrary, public ::testing::WithParamInterface<Exhausted> {};

TEST_P(ExhaustedNumberTest, IsRefusedAndNothingIsWritten) {
  Layout at;
  ASSERT_NO_FATAL_FAILURE(BuildBase(at));
  std::string bytes = ReadFile("TEST.LIB");
  GetParam().apply(bytes, at);
  WriteFile("TEST.LIB", bytes);
  // The source differs from both stored versions, so the row that adds src/a.c really asks for a
  // new version and is refused for its number, not for unchanged content.
  WriteSource("src/a.c", "again");
  {
    // The block ends the library's life before the file is read back, so anything written on
    // closing would show up in the comparison too.
    LIBRARY library("TEST.LIB", "r+b");
    ASSERT_TRUE(library.IsLoaded());
    EXPECT_EQ(GetParam().operation(library), GetParam().status);
  }
  EXPECT_EQ(ReadFile("TEST.LIB"), bytes);
}

// The member record of A.C: entry header, "A.C" and its NUL, then last version, active count and
// deleted count.
constexpr std::int64_t kLastVersionAt = 16, kDeletedCountAt = 24;

// The header keeps the highest group number at byte 28 and the highest class number at 32. Each
// row sets one number to INT32_MAX, the largest value its field can hold, so adding 1 for the next
// group, class, version or deletion would overflow. Running out of versions has a status of its
// own; the other three report a failed write.
INSTANTIATE_TEST_SUITE_P(
    AtTheLimit, ExhaustedNumberTest,
    ::testing::Values(
        Exhausted{"HighestGroupNumber",
                  [](std::string& b, const Layout&) { PutS32(b, 28, INT32_MAX); },
                  [](LIBRARY& l) { return l.AddGroup(Text("new"), ""); }, Result::kWriteFailed},
        Exhausted{"HighestClassNumber",
                  [](std::string& b, const Layout&) { PutS32(b, 32, INT32_MAX); },
                  [](LIBRARY& l) { return l.AddClass(Text("new"), ""); }, Result::kWriteFailed},
        Exhausted{"LastVersion",
                  [](std::string& b, const Layout& at) {
                    PutS32(b, at.module + kLastVersionAt, INT32_MAX);
                  },
                  [](LIBRARY& l) { return l.AddFile(Text("src/a.c"), 0, 0, nullptr, nullptr, 1); },
                  Result::kTooManyVersions},
        Exhausted{"DeletedCount",
                  [](std::string& b, const Layout& at) {
                    PutS32(b, at.module + kDeletedCountAt, INT32_MAX);
                  },
                  [](LIBRARY& l) { return l.DeleteVersion(Text("A.C"), "1"); },
                  Result::kWriteFailed}),
    [](const ::testing::TestParamInfo<Exhausted>& test) { return std::string(test.param.label); });

class TrailingBytesTest : public EngineTest {};

// The end of the library is worked out from its entries and not from the size of the file, so
// leftover bytes neither make it invalid nor push the next entry further back.
TEST_F(TrailingBytesTest, BytesBehindTheLastEntryAreOverwrittenByTheNextAppend) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "aaaa"), Result::kOk);
  library.reset();
  std::string bytes = ReadFile("TEST.LIB");
  WriteFile("TEST.LIB", bytes + std::string(300, '\x7F'));

  auto reopened = Open();
  EXPECT_EQ(reopened->AppendPosition(), static_cast<std::int64_t>(bytes.size()));
  ASSERT_EQ(reopened->AddGroup(Text("g"), ""), Result::kOk);
  std::string after = ReadFile("TEST.LIB");
  // Only the first 20 bytes are compared because the active count, which the new group raises,
  // starts at byte 20.
  EXPECT_EQ(after.substr(0, 20), bytes.substr(0, 20));
  // The 23 bytes are the complete record of group G with an empty description. It must start
  // exactly where the leftover bytes began and carry that position as its offset.
  EXPECT_EQ(after.substr(bytes.size(), 23), SetRecord(2, bytes.size(), "G", "", 1));
  reopened.reset();
  // Opening the file afresh proves that the new group is reachable from what is on disk, with the
  // remaining filler behind it still ignored, and that the earlier version was not touched.
  auto again = Open();
  EXPECT_EQ(again->CountEntries(kTypeGroup, EntryState::kActive), 1);
  ASSERT_EQ(again->Extract(Text("a.c"), nullptr, nullptr), Result::kOk);
  EXPECT_EQ(ReadFile("A.C"), "aaaa");
}

}  // namespace
}  // namespace enginetest
