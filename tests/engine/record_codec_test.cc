// The record codec's strictness: what loading refuses, what the scan takes for verify to name,
// and the fault each names, for one record at the start of a file.
#include "engine/record/record_codec.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/fio.h"
#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

class RecordCodecTest : public EngineTest {
 protected:
  // Reads the record that bytes hold at their start, as the strictness reads it.
  static RecordFault Read(const std::string& bytes, Strictness strictness, RecordFields* fields) {
    WriteFile("record.bin", bytes);
    FIO file("record.bin", "rb");
    RecordReader in(&file, 0, static_cast<std::int64_t>(bytes.size()));
    return ReadRecord(in, strictness, fields);
  }
};

TEST_F(RecordCodecTest, StrictRefusesWhatDoesNotHoldTogetherAndTolerantTakesWhatCanBeRead) {
  const std::string item = DataItemRecord(0, "NOTE", "text");
  std::string bad_status = item;
  PutS16(bad_status, 2, 7);
  std::string overlong = DataItemRecord(0, std::string(80, 'N'), "text");
  std::string many_slots = ModuleRecord(0, "M.C", 1, 1, 0, std::vector<std::int32_t>(70000, 0));
  std::string negative_slots = ModuleRecord(0, "M.C", 1, 1, 0, {});
  PutS32(negative_slots, kEntryHeaderSize + 4 + 12, -1);  // the group slot count
  VersionFields version = AddedVersion("A.C", 0);
  std::string negative_length = VersionRecord(0, version, "abc");
  PutS32(negative_length, kEntryHeaderSize + 6, -3);
  struct Case {
    const char* what;
    std::string bytes;
    RecordFault strict;
    RecordFault tolerant;
  };
  const Case cases[] = {
      {"sound", item, RecordFault::kNone, RecordFault::kNone},
      {"offset field elsewhere", DataItemRecord(40, "NOTE", "text"), RecordFault::kMisplaced,
       RecordFault::kNone},
      {"status 7", bad_status, RecordFault::kNone, RecordFault::kBadStatus},
      {"type 9", EntryHeader(9, 1, 0) + item.substr(kEntryHeaderSize), RecordFault::kUnknownType,
       RecordFault::kUnknownType},
      {"70000 group slots", many_slots, RecordFault::kTooManySlots, RecordFault::kNone},
      {"negative slot count", negative_slots, RecordFault::kBadSlotCount,
       RecordFault::kBadSlotCount},
      {"80-character name", overlong, RecordFault::kOverlongString, RecordFault::kOverlongString},
      {"cut in its entry header", item.substr(0, kEntryHeaderSize - 3), RecordFault::kTruncated,
       RecordFault::kTruncated},
      {"cut in its value", item.substr(0, kEntryHeaderSize + 7), RecordFault::kTruncated,
       RecordFault::kTruncated},
      {"cut in its checksum", item.substr(0, item.size() - 1), RecordFault::kTruncated,
       RecordFault::kTruncated},
      {"negative data length", negative_length, RecordFault::kBadLength, RecordFault::kBadLength},
      {"cut in its data", VersionRecord(0, version, "abc").substr(0, kVersionDataOffset + 2),
       RecordFault::kTruncated, RecordFault::kTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordFields strict, tolerant;
    EXPECT_EQ(Read(c.bytes, Strictness::kStrict, &strict), c.strict);
    EXPECT_EQ(Read(c.bytes, Strictness::kTolerant, &tolerant), c.tolerant);
  }
}

// Only the tolerant reading sums what a checksum covers; both read every field alike.
TEST_F(RecordCodecTest, TolerantReadingSumsDataAndTextsAgainstTheirStoredChecksums) {
  VersionFields fields = AddedVersion("A.C", 0);
  std::string version = VersionRecord(0, fields, "hello");
  PutS32(version, version.size() - 4, Checksum("hello") + 1);
  const std::string set = SetRecord(kTypeClass, 0, "REL1", "first release", 3);
  for (Strictness strictness : {Strictness::kStrict, Strictness::kTolerant}) {
    bool tolerant = strictness == Strictness::kTolerant;
    RecordFields read;
    ASSERT_EQ(Read(version, strictness, &read), RecordFault::kNone);
    EXPECT_EQ(read.name, "A.C");
    EXPECT_EQ(read.version.length, 5);
    EXPECT_EQ(read.computed_checksum, tolerant ? Checksum("hello") : 0);
    EXPECT_EQ(read.stored_checksum, tolerant ? Checksum("hello") + 1 : 0);
    ASSERT_EQ(Read(set, strictness, &read), RecordFault::kNone);
    EXPECT_EQ(read.name, "REL1");
    EXPECT_EQ(read.text, "first release");
    EXPECT_EQ(read.number, 3);
    EXPECT_EQ(read.computed_checksum, tolerant ? Checksum("first release") : 0);
    EXPECT_EQ(read.stored_checksum, read.computed_checksum);
  }
}

// Slots are read as stored, each in its byte order, into fields read into before: a record of
// fewer slots leaves none of the earlier record's behind, one of more takes them all.
TEST_F(RecordCodecTest, SlotsAreReadAsStoredWhateverTheFieldsHeldBefore) {
  const std::vector<std::int32_t> many = {1, 0x01020304, -2, 65539, 0, 7};
  const std::vector<std::int32_t> few = {5};
  for (Strictness strictness : {Strictness::kStrict, Strictness::kTolerant}) {
    RecordFields read;
    for (const auto& [groups, classes] :
         {std::pair{many, few}, std::pair{few, std::vector<std::int32_t>{}},
          std::pair{few, many}}) {
      ASSERT_EQ(Read(ModuleRecord(0, "M.C", 1, 1, 0, groups, classes), strictness, &read),
                RecordFault::kNone);
      EXPECT_EQ(read.group_slots, groups);
      EXPECT_EQ(read.class_slots, classes);
    }
  }
}

}  // namespace
}  // namespace enginetest
