// Groups and classes: numbering, membership slots in member and version records, extracting a
// whole group or class, deleting a class.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/support/file_size_limit.h"

namespace enginetest {
namespace {

// Runs groups and classes through a real library, TEST.LIB, and checks each outcome both through
// the open library and in the bytes on disk. Names resolve to numbers given out on creation;
// joining a group writes its number into a slot of the member record, while joining a class writes
// it into a version record and a member record. The helpers read those slots from memory or at
// computed file offsets, with 0 standing for a free slot. Several tests close and reopen the
// library, so that the later checks rest on the file alone.
class GroupsClassesTest : public EngineTest {
 protected:
  // Null when the library has no such member; the slot helpers below test for that before reading.
  static LIBMODULE* Module(LIBRARY& library, const char* name) {
    return Lookup<LIBMODULE>(library, name, kTypeModule);
  }
  static LIBFILE* Version(LIBRARY& library, const char* name, const char* version_text) {
    return Lookup<LIBFILE>(library, name, kTypeFile, version_text);
  }
  // A missing member gives an empty vector, which differs from a member whose slots are all 0, so
  // a failed lookup shows up as a mismatch and not as a null dereference.
  static std::vector<s32> GroupSlots(LIBRARY& library, const char* name) {
    LIBMODULE* m = Module(library, name);
    return m ? std::vector<s32>(m->GroupSlots(), m->GroupSlots() + m->group_count)
             : std::vector<s32>{};
  }
  static std::vector<s32> ModuleClassSlots(LIBRARY& library, const char* name) {
    LIBMODULE* m = Module(library, name);
    return m ? std::vector<s32>(m->ClassSlots(), m->ClassSlots() + m->class_count)
             : std::vector<s32>{};
  }
  // A version has a fixed kVersionClassSlots slots, unlike a member, whose count comes from its
  // record. The array is held in a local so that begin() and end() belong to the same object.
  static std::vector<s32> VersionClassSlots(LIBRARY& library, const char* name,
                                            const char* version_text) {
    LIBFILE* v = Version(library, name, version_text);
    if (v == nullptr) return {};
    std::array<s32, kVersionClassSlots> slots = v->ClassSlots();
    return std::vector<s32>(slots.begin(), slots.end());
  }
  // Reads count consecutive 32-bit slots, 4 bytes apart, from TEST.LIB itself, so it sees what has
  // reached the file even while a library is open on it.
  static std::vector<s32> SlotsInFile(std::int64_t offset, int count) {
    std::string bytes = ReadFile("TEST.LIB");
    std::vector<s32> slots;
    for (int i = 0; i < count; ++i) slots.push_back(S32At(bytes, offset + std::int64_t{4} * i));
    return slots;
  }
  // Pads the leading values with zeros up to count: Slots({1, 2}, 6) is 1, 2, 0, 0, 0, 0.
  static std::vector<s32> Slots(std::initializer_list<s32> leading, int count) {
    std::vector<s32> slots(leading);
    slots.resize(count, 0);
    return slots;
  }
};

// Operations run as one change are kept together or put back together, bytes and entries alike.
TEST_F(GroupsClassesTest, OneChangeKeepsAllOfItsOperationsOrNone) {
  auto library = CreateAndOpen();
  const std::string before = ReadFile("TEST.LIB");
  // Both additions succeed inside the body; it is the body's own result, other than kOk, that
  // undoes them, and InOneChange hands that result back unchanged.
  EXPECT_EQ(library->InOneChange([&] {
    EXPECT_EQ(library->AddGroup(Text("tools"), ""), Result::kOk);
    EXPECT_EQ(library->AddGroup(Text("docs"), ""), Result::kOk);
    return Result::kNoSlotChanged;  // the caller gives the change up
  }),
            Result::kNoSlotChanged);
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
  LIBGROUP* group = nullptr;
  // The file comparison alone would miss an entry left behind in memory, hence the lookup as well.
  EXPECT_EQ(library->Find(Text("TOOLS"), nullptr, kTypeGroup, &group), Result::kNotFound);

  ASSERT_EQ(library->InOneChange([&] {
    library->AddGroup(Text("tools"), "");
    return library->AddGroup(Text("docs"), "");
  }),
            Result::kOk);
  // Closed before reopening, so the two lookups below find entries read back from the file.
  library.reset();
  auto reopened = Open();
  EXPECT_EQ(reopened->Find(Text("TOOLS"), nullptr, kTypeGroup, &group), Result::kOk);
  EXPECT_EQ(reopened->Find(Text("DOCS"), nullptr, kTypeGroup, &group), Result::kOk);
}

// A write that fails within the change puts it back and is reported, even when the body goes
// on past the failed operation and answers kOk itself.
TEST_F(GroupsClassesTest, AFailedWriteWithinOneChangeIsReportedThoughTheBodyGoesOn) {
  auto library = CreateAndOpen();
  const std::string before = ReadFile("TEST.LIB");
  WriteFile("big.c", std::string(20000, 'b'));
  Result second = Result::kOk;
  {
    // A TOOLS group record takes 27 bytes and fits in the 1000 spare ones, while the 20000-byte
    // file does not. The first operation thus really succeeds before the second fails, and there
    // is something to put back.
    FileSizeLimit full(static_cast<std::int64_t>(before.size()) + 1000);  // room for a group
    EXPECT_EQ(library->InOneChange([&] {
      EXPECT_EQ(library->AddGroup(Text("tools"), ""), Result::kOk);
      // Kept outside the lambda, because the body discards this failure by returning kOk.
      second = Add(*library, "big.c");
      return Result::kOk;
    }),
              Result::kWriteFailed);
  }
  EXPECT_EQ(second, Result::kWriteFailed);
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
  LIBGROUP* group = nullptr;
  EXPECT_EQ(library->Find(Text("TOOLS"), nullptr, kTypeGroup, &group), Result::kNotFound);
}

// A member record keeps its name and slots inside its object when they fit and in a block beside
// it when they do not (a library that allows 20 active versions has 40 class slots a record);
// class slots all 0 take no room until one is set.
TEST_F(GroupsClassesTest, MemberSlotsAndNameHoldWhetherOrNotTheyFitInTheRecord) {
  struct Case {
    s32 max_active;
    std::string member;
  };
  for (const Case& c : {Case{3, "ABCDEFGH.123"}, Case{20, "A.C"}}) {
    SCOPED_TRACE(c.member);
    // Each case needs a library of its own: the offsets below assume that the member is the first
    // record after the 165-byte header.
    std::filesystem::remove("TEST.LIB");
    const int class_slots = 2 * c.max_active;
    // The group slots follow 29 bytes and the name, so they move with its length: 165 + 29 + 12 =
    // 206 for ABCDEFGH.123, and 165 + 29 + 3 = 197 for A.C.
    const std::int64_t groups_at = 165 + 29 + static_cast<std::int64_t>(c.member.size());
    // Past two 4-byte group slots and 4 more bytes: 218 in the first case, 209 in the second.
    const std::int64_t classes_at = groups_at + 4 * 2 + 4;
    {
      auto library = CreateAndOpen();
      // Set before the member is added, since its record is expected to have two class slots for
      // each version allowed active: 6 for 3, 40 for 20.
      ASSERT_EQ(library->SetMaxActiveCount(c.max_active), Result::kOk);
      ASSERT_EQ(AddContent(*library, c.member, "x"), Result::kOk);
      ASSERT_EQ(AddContent(*library, c.member, "y"), Result::kOk);
      ASSERT_EQ(library->AddGroup(Text("g"), ""), Result::kOk);
      ASSERT_EQ(library->AddClass(Text("c"), ""), Result::kOk);
      ASSERT_EQ(library->AddToGroup(Text(c.member), Text("g")), Result::kOk);
      // Class c has number 1, and the member record takes that number once for each version that
      // joins, so versions 2 and 1 together leave {1, 1}.
      ASSERT_EQ(library->AddToClass(Text("c"), Text(c.member), "2"), Result::kOk);
      ASSERT_EQ(library->AddToClass(Text("c"), Text(c.member), "1"), Result::kOk);
      // The first class slot set made room for them all: the name and group slots moved along.
      EXPECT_STREQ(Module(*library, c.member.c_str())->Name(), c.member.c_str());
      EXPECT_EQ(GroupSlots(*library, c.member.c_str()), Slots({1}, 2));
      EXPECT_EQ(ModuleClassSlots(*library, c.member.c_str()), Slots({1, 1}, class_slots));
    }
    EXPECT_EQ(SlotsInFile(groups_at, 2), Slots({1}, 2));
    EXPECT_EQ(SlotsInFile(classes_at, class_slots), Slots({1, 1}, class_slots));
    auto library = Open();
    LIBMODULE* module = Module(*library, c.member.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->Name(), c.member.c_str());
    EXPECT_EQ(module->last_version, 2);
    EXPECT_EQ(GroupSlots(*library, c.member.c_str()), Slots({1}, 2));
    EXPECT_EQ(ModuleClassSlots(*library, c.member.c_str()), Slots({1, 1}, class_slots));
    // One of the two equal numbers is cleared. The other stays in the second slot, as slots are
    // not moved up to close a gap.
    ASSERT_EQ(library->RemoveFromClass(Text("c"), Text(c.member), "2"), Result::kOk);
    EXPECT_EQ(SlotsInFile(classes_at, class_slots), Slots({0, 1}, class_slots));
    EXPECT_EQ(SlotsInFile(groups_at, 2), Slots({1}, 2));
  }
}

TEST_F(GroupsClassesTest, GroupsAndClassesAreNumberedApartAndNeverReuseANumber) {
  auto library = CreateAndOpen();
  ASSERT_EQ(library->AddGroup(Text("tools"), ""), Result::kOk);
  // Comparing everything from offset 165 to the end also proves that nothing follows the record.
  // The name is stored folded to upper case, which is why "Tools" counts as a duplicate below.
  EXPECT_EQ(ReadFile("TEST.LIB").substr(165), SetRecord(2, 165, "TOOLS", "", 1));
  EXPECT_EQ(library->AddGroup(Text("Tools"), "again"), Result::kExists);
  // Classes are a kind of their own.
  EXPECT_EQ(library->AddClass(Text("tools"), nullptr), Result::kOk);
  // The group record is 27 bytes long, which puts the class record at 165 + 27 = 192. The null
  // description passed for the class gives the same bytes as an empty one.
  EXPECT_EQ(ReadFile("TEST.LIB").substr(165 + 27), SetRecord(3, 192, "TOOLS", "", 1));

  LIBGROUP* group = nullptr;
  ASSERT_EQ(library->Find(Text("TOOLS"), nullptr, kTypeGroup, &group), Result::kOk);
  // Deleting frees the name but not the number: the next TOOLS group gets 2, one above the highest
  // ever given, so a slot still holding 1 cannot come to mean the new group.
  ASSERT_EQ(library->MarkDeleted(group), Result::kOk);
  ASSERT_EQ(library->AddGroup(Text("tools"), "Second life"), Result::kOk);
  ASSERT_EQ(library->Find(Text("tools"), nullptr, kTypeGroup, &group), Result::kOk);
  EXPECT_EQ(group->number, 2);
  EXPECT_STREQ(group->description, "Second life");
  EXPECT_EQ(library->Header().highest_group, 2);
  EXPECT_EQ(library->Header().highest_class, 1);
  std::string bytes = ReadFile("TEST.LIB");
  // The highest group and class numbers, just checked in memory, are expected at header offsets 28
  // and 32.
  EXPECT_EQ(S32At(bytes, 28), 2);
  EXPECT_EQ(S32At(bytes, 32), 1);
  EXPECT_EQ(S32At(bytes, 20), 4);
  EXPECT_EQ(S32At(bytes, 24), 1);

  LIBGROUP* by_number = nullptr;
  EXPECT_EQ(library->FindGroupByNumber(2, &by_number), Result::kOk);
  // Both lookups must lead to the same entry object, not to equal copies.
  EXPECT_EQ(by_number, group);
  EXPECT_EQ(library->FindGroupByNumber(1, &by_number), Result::kNotFound);  // deleted
}

TEST_F(GroupsClassesTest, MemberJoinsAtMostTwoGroupsAndSlotsAreWrittenInPlace) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "a"), Result::kOk);
  // The groups are numbered in order of creation: one is 1, two is 2 and three is 3.
  for (const char* name : {"one", "two", "three"}) {
    ASSERT_EQ(library->AddGroup(Text(name), ""), Result::kOk);
  }
  // Group slots start 29 bytes plus the name's length into the member record; the 3 is the length
  // of A.C.
  std::int64_t slots_at = Module(*library, "A.C")->Offset() + 29 + 3;

  EXPECT_EQ(library->AddToGroup(Text("a.c"), Text("one")), Result::kOk);
  EXPECT_EQ(library->AddToGroup(Text("a.c"), Text("two")), Result::kOk);
  std::string before = ReadFile("TEST.LIB");
  // With both slots taken the group is refused with kNoSlotChanged, and the file must stay the
  // same byte for byte.
  EXPECT_EQ(library->AddToGroup(Text("a.c"), Text("three")), Result::kNoSlotChanged);
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
  EXPECT_EQ(SlotsInFile(slots_at, 2), (std::vector<s32>{1, 2}));

  // Group three exists but the member is not in it, so the answer is kNoSlotChanged; kNotFound is
  // kept for an unknown member or group, as below.
  EXPECT_EQ(library->RemoveFromGroup(Text("a.c"), Text("three")), Result::kNoSlotChanged);
  EXPECT_EQ(library->RemoveFromGroup(Text("a.c"), Text("one")), Result::kOk);
  EXPECT_EQ(SlotsInFile(slots_at, 2), (std::vector<s32>{0, 2}));
  // A second slot for the same group.
  EXPECT_EQ(library->AddToGroup(Text("a.c"), Text("two")), Result::kOk);
  EXPECT_EQ(GroupSlots(*library, "A.C"), (std::vector<s32>{2, 2}));

  EXPECT_EQ(library->AddToGroup(Text("a.c"), Text("none")), Result::kNotFound);
  EXPECT_EQ(library->AddToGroup(Text("b.c"), Text("one")), Result::kNotFound);
  EXPECT_EQ(library->RemoveFromGroup(Text("b.c"), Text("one")), Result::kNotFound);

  library.reset();
  auto reopened = Open();
  EXPECT_EQ(GroupSlots(*reopened, "A.C"), (std::vector<s32>{2, 2}));
}

TEST_F(GroupsClassesTest, ClassSlotsFillInTheVersionAndTheMemberRecord) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "a1"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "a.c", "a2"), Result::kOk);
  ASSERT_EQ(library->AddClass(Text("alpha"), ""), Result::kOk);
  ASSERT_EQ(library->AddClass(Text("beta"), ""), Result::kOk);

  // Traced through the member record, the three calls give {1}, then {1, 2}, then {1, 2, 1}: it
  // collects the classes of all its versions, while each version record holds just its own.
  EXPECT_EQ(library->AddToClass(Text("alpha"), Text("a.c"), "1"), Result::kOk);
  EXPECT_EQ(library->AddToClass(Text("beta"), Text("a.c"), "1"), Result::kOk);
  EXPECT_EQ(library->AddToClass(Text("alpha"), Text("a.c"), nullptr), Result::kOk);  // version 2
  EXPECT_EQ(VersionClassSlots(*library, "A.C", "1"), Slots({1, 2}, 12));
  EXPECT_EQ(VersionClassSlots(*library, "A.C", "2"), Slots({1}, 12));
  EXPECT_EQ(ModuleClassSlots(*library, "A.C"), Slots({1, 2, 1}, 6));

  // The version's 12 class slots begin 12 + 55 = 67 bytes into its record.
  std::int64_t version_slots_at = Version(*library, "A.C", "1")->Offset() + 12 + 55;
  // The member's class slots begin 33 + 3 + 8 = 44 bytes into its record: 33 fixed bytes, the
  // three characters of A.C and two 4-byte group slots.
  std::int64_t module_slots_at = Module(*library, "A.C")->Offset() + 33 + 3 + 4 * 2;
  EXPECT_EQ(SlotsInFile(version_slots_at, 12), Slots({1, 2}, 12));
  EXPECT_EQ(SlotsInFile(module_slots_at, 6), Slots({1, 2, 1}, 6));

  // Leaving clears one slot in each record. The member's third slot also holds 1, but on behalf of
  // version 2, and has to survive.
  EXPECT_EQ(library->RemoveFromClass(Text("alpha"), Text("a.c"), "1"), Result::kOk);
  EXPECT_EQ(SlotsInFile(version_slots_at, 12), Slots({0, 2}, 12));
  EXPECT_EQ(SlotsInFile(module_slots_at, 6), Slots({0, 2, 1}, 6));

  // An unknown class, version and member in turn, each answered with kNotFound.
  EXPECT_EQ(library->AddToClass(Text("gamma"), Text("a.c"), "1"), Result::kNotFound);
  EXPECT_EQ(library->AddToClass(Text("alpha"), Text("a.c"), "7"), Result::kNotFound);
  EXPECT_EQ(library->AddToClass(Text("alpha"), Text("b.c"), nullptr), Result::kNotFound);
}

// The two records fill up at different points. The member's 6 slots are taken by classes 1 to 6,
// so classes 7 to 12 are recorded in the version alone, and class 13 finds no room in either.
// Unlike a third group, which gives kNoSlotChanged, it is still answered with kOk.
TEST_F(GroupsClassesTest, FullClassSlotsChangeNothingAndStillSucceed) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "a1"), Result::kOk);
  std::vector<s32> all;
  for (int i = 1; i <= 13; ++i) {
    ASSERT_EQ(library->AddClass(Text("c" + std::to_string(i)), ""), Result::kOk);
    if (i <= 12) all.push_back(i);
  }
  for (int i = 1; i <= 12; ++i) {
    ASSERT_EQ(library->AddToClass(Text("c" + std::to_string(i)), Text("a.c"), "1"), Result::kOk);
  }
  EXPECT_EQ(VersionClassSlots(*library, "A.C", "1"), all);
  EXPECT_EQ(ModuleClassSlots(*library, "A.C"), (std::vector<s32>{1, 2, 3, 4, 5, 6}));
  std::string before = ReadFile("TEST.LIB");
  EXPECT_EQ(library->AddToClass(Text("c13"), Text("a.c"), "1"), Result::kOk);
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
}

TEST_F(GroupsClassesTest, DeleteClassClearsEverySlotAndMarksTheClassDeleted) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "a1"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "a.c", "a2"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "b.c", "b1"), Result::kOk);
  ASSERT_EQ(library->AddClass(Text("keep"), ""), Result::kOk);
  ASSERT_EQ(library->AddClass(Text("gone"), ""), Result::kOk);
  // With keep numbered 1 and gone numbered 2, each version ends up with {2, 1} and member A.C with
  // {2, 1, 2, 1}. Zeros and kept numbers therefore alternate after the deletion, which would
  // expose slots being shifted or the wrong ones cleared.
  for (const char* version : {"1", "2"}) {
    ASSERT_EQ(library->AddToClass(Text("gone"), Text("a.c"), version), Result::kOk);
    ASSERT_EQ(library->AddToClass(Text("keep"), Text("a.c"), version), Result::kOk);
  }
  ASSERT_EQ(library->AddToClass(Text("gone"), Text("b.c"), "1"), Result::kOk);

  ASSERT_EQ(library->DeleteClass(Text("gone")), Result::kOk);
  // The entry remains, marked deleted and counted as such on the next line, but a lookup by name
  // passes over it.
  EXPECT_EQ(library->DeleteClass(Text("gone")), Result::kNotFound);
  EXPECT_EQ(library->CountEntries(kTypeClass, EntryState::kDeleted), 1);
  // The first pass checks the library that made the change; the end of the loop body closes and
  // reopens it, so the second pass checks what was stored.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "open" : "reopened");
    EXPECT_EQ(VersionClassSlots(*library, "A.C", "1"), Slots({0, 1}, 12));
    EXPECT_EQ(VersionClassSlots(*library, "A.C", "2"), Slots({0, 1}, 12));
    EXPECT_EQ(VersionClassSlots(*library, "B.C", "1"), Slots({}, 12));
    EXPECT_EQ(ModuleClassSlots(*library, "A.C"), Slots({0, 1, 0, 1}, 6));
    EXPECT_EQ(ModuleClassSlots(*library, "B.C"), Slots({}, 6));
    LIBCLASS* gone = nullptr;
    EXPECT_EQ(library->Find(Text("gone"), nullptr, kTypeClass, &gone), Result::kNotFound);
    library.reset();
    library = Open();
  }
}

TEST_F(GroupsClassesTest, ExtractGroupWritesEachMembersNewestVersionOnly) {
  auto library = CreateAndOpen();
  for (const char* content : {"a1", "a2", "a3"}) {
    // The directory is not part of the member's name: the calls below find it as a.c, and it is
    // extracted as A.C in the working directory.
    ASSERT_EQ(AddContent(*library, "src/a.c", content), Result::kOk);
  }
  ASSERT_EQ(AddContent(*library, "src/b.c", "b1"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "src/b.c", "b2"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "src/c.c", "c1"), Result::kOk);
  ASSERT_EQ(library->AddGroup(Text("work"), ""), Result::kOk);
  ASSERT_EQ(library->AddToGroup(Text("a.c"), Text("work")), Result::kOk);
  ASSERT_EQ(library->AddToGroup(Text("b.c"), Text("work")), Result::kOk);
  // Takes away the newest version of a.c while 1 and 2 remain. Extraction does not fall back to
  // them, so no A.C may appear.
  ASSERT_EQ(library->DeleteVersion(Text("a.c"), "3"), Result::kOk);

  ASSERT_EQ(library->ExtractGroup(Text("work")), Result::kOk);
  EXPECT_EQ(ReadFile("B.C"), "b2");
  EXPECT_FALSE(FileExists("A.C"));  // its newest version was deleted
  EXPECT_FALSE(FileExists("C.C"));
  EXPECT_EQ(library->ExtractGroup(Text("idle")), Result::kNotFound);
}

// Every version in the class is written under its member's name, so two versions of one member
// overwrite each other. A forward walk goes from newest to oldest: version 3 is written first,
// then version 2 over it, and "a2" is what remains.
TEST_F(GroupsClassesTest, ExtractClassLeavesTheVersionLastInListOrder) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "src/a.c", "a1"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "src/a.c", "a2"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "src/a.c", "a3"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "src/b.c", "b1"), Result::kOk);
  ASSERT_EQ(library->AddClass(Text("rel"), ""), Result::kOk);
  ASSERT_EQ(library->AddToClass(Text("rel"), Text("a.c"), "3"), Result::kOk);
  ASSERT_EQ(library->AddToClass(Text("rel"), Text("a.c"), "2"), Result::kOk);
  ASSERT_EQ(library->AddToClass(Text("rel"), Text("b.c"), "1"), Result::kOk);

  ASSERT_EQ(library->ExtractClass(Text("rel")), Result::kOk);
  EXPECT_EQ(ReadFile("A.C"), "a2");  // versions 3 then 2 were written
  EXPECT_EQ(ReadFile("B.C"), "b1");
  EXPECT_EQ(library->ExtractClass(Text("none")), Result::kNotFound);

  // Without this, the check after reopening could pass on the file left by the first extraction.
  std::remove("A.C");
  library.reset();
  auto reopened = Open();
  ASSERT_EQ(reopened->ExtractClass(Text("rel")), Result::kOk);
  EXPECT_EQ(ReadFile("A.C"), "a2");
}

TEST_F(GroupsClassesTest, EmptyGroupClearsMembersButKeepsTheGroup) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "a"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "b.c", "b"), Result::kOk);
  ASSERT_EQ(library->AddGroup(Text("g"), ""), Result::kOk);
  ASSERT_EQ(library->AddGroup(Text("h"), ""), Result::kOk);
  // Joining h (number 2) before g (number 1) gives A.C the slots {2, 1}. Emptying g must then
  // clear the second slot and leave the first alone, giving {2, 0}.
  ASSERT_EQ(library->AddToGroup(Text("a.c"), Text("h")), Result::kOk);
  ASSERT_EQ(library->AddToGroup(Text("a.c"), Text("g")), Result::kOk);
  ASSERT_EQ(library->AddToGroup(Text("b.c"), Text("g")), Result::kOk);
  ASSERT_EQ(library->EmptyGroup(Text("g")), Result::kOk);
  EXPECT_EQ(GroupSlots(*library, "A.C"), (std::vector<s32>{2, 0}));
  EXPECT_EQ(GroupSlots(*library, "B.C"), (std::vector<s32>{0, 0}));
  LIBGROUP* group = nullptr;
  EXPECT_EQ(library->Find(Text("g"), nullptr, kTypeGroup, &group), Result::kOk);
  EXPECT_EQ(library->EmptyGroup(Text("none")), Result::kNotFound);
  library.reset();
  auto reopened = Open();
  EXPECT_EQ(GroupSlots(*reopened, "A.C"), (std::vector<s32>{2, 0}));
}

// A description is rewritten in place and its length is fixed when the entry is created. Longer
// text is cut to that length and shorter text is filled up with spaces, so the records behind it
// never have to move.
TEST_F(GroupsClassesTest, SetDescriptionKeepsTheStoredLength) {
  auto library = CreateAndOpen();
  ASSERT_EQ(library->AddGroup(Text("g"), "Twelve chars"), Result::kOk);
  ASSERT_EQ(library->AddClass(Text("c"), ""), Result::kOk);
  LIBGROUP* group = nullptr;
  ASSERT_EQ(library->Find(Text("g"), nullptr, kTypeGroup, &group), Result::kOk);
  std::string record = SetRecord(2, 165, "G", "Twelve chars", 1);
  std::string bytes = ReadFile("TEST.LIB");
  ASSERT_EQ(bytes.substr(165, record.size()), record);

  // The stored length is 12, so the new text is cut to "A much longe", in memory as well as in the
  // file.
  ASSERT_EQ(library->SetDescription(group, "A much longer description"), Result::kOk);
  EXPECT_STREQ(group->description, "A much longe");
  bytes = ReadFile("TEST.LIB");
  // Only the twelve stored characters change; NUL and checksum stay as they were.
  record.replace(12 + 2, 12, "A much longe");
  EXPECT_EQ(bytes.substr(165, record.size()), record);

  ASSERT_EQ(library->SetDescription(group, "Short"), Result::kOk);
  // The description starts after 12 bytes and the two bytes of "G" with its NUL, at 14 in the
  // record. "Short" has 5 characters and gets 7 spaces to fill the 12.
  record.replace(12 + 2, 12, "Short       ");
  EXPECT_EQ(ReadFile("TEST.LIB").substr(165, record.size()), record);

  LIBCLASS* empty = nullptr;
  ASSERT_EQ(library->Find(Text("c"), nullptr, kTypeClass, &empty), Result::kOk);
  std::string before = ReadFile("TEST.LIB");
  // Created with an empty description, the class has a stored length of 0 and no room for any
  // text; the call reports kWriteFailed and leaves the file as it was.
  EXPECT_EQ(library->SetDescription(empty, "anything"), Result::kWriteFailed);
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
}

}  // namespace
}  // namespace enginetest
