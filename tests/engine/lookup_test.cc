// Opening, lookups, counting and marking deleted: list order decides what a lookup finds.
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

// Puts a library file through lookups, walks and deletions, and in several tests opens the file
// again to check that disk and memory agree. ThreeVersions builds the shared starting state
// through the library's own add and delete calls, and the order of those calls fixes the list
// order that later checks count on. VersionFound reduces a lookup to one number that a table of
// cases can hold, and ForwardOffsets reduces a walk to file positions. Tests that discard the
// result of ThreeVersions close that library at once, so what they open next comes from the file
// alone.
class LookupTest : public EngineTest {
 protected:
  // A library whose member HELLO.C has versions 1, 2 (deleted) and 3, and a group and a class.
  std::unique_ptr<LIBRARY> ThreeVersions() {
    auto library = CreateAndOpen();
    for (const char* content : {"one", "two", "three"}) {
      EXPECT_EQ(AddContent(*library, "hello.c", content), Result::kOk);
    }
    // Deleting the middle version leaves a gap: 1 and 3 stay active, so a lookup that asks for 2
    // must fail instead of sliding to a neighbour.
    EXPECT_EQ(library->DeleteVersion(Text("HELLO.C"), "2"), Result::kOk);
    EXPECT_EQ(library->AddGroup(Text("tools"), "Tools"), Result::kOk);
    EXPECT_EQ(library->AddClass(Text("release"), "Release"), Result::kOk);
    return library;
  }

  // Gives the version number, or the status code negated when the lookup fails. Version numbers
  // start at 1, so the two cannot be confused: kNotFound comes back as -6. A successful lookup
  // must also hand back an active version.
  static s32 VersionFound(LIBRARY& library, const char* version_text) {
    LIBFILE* version = nullptr;
    Result status = library.Find(Text("hello.c"), version_text, kTypeFile, &version);
    if (status != Result::kOk) return -ResultCode(status);
    EXPECT_TRUE(version->IsActive());
    return version->Version();
  }

  // Offsets of the entries a forward walk visits.
  static std::vector<s32> ForwardOffsets(LIBRARY& library) {
    std::vector<s32> offsets;
    // The list keeps the position of the walk itself, so the body must not start another walk over
    // the same list with first() or next().
    for (LISTOBJECT* o = library.Entries()->first(); o; o = library.Entries()->next()) {
      offsets.push_back(static_cast<LIBENTRY*>(o)->Offset());
    }
    return offsets;
  }
};

TEST_F(LookupTest, CreatedLibraryOpensWithOnlyItsTwoDataItems) {
  auto library = CreateAndOpen();
  EXPECT_TRUE(library->IsLoaded());
  EXPECT_STREQ(library->Name(), "TEST.LIB");
  EXPECT_STREQ(library->Entries()->name(), "Library");
  // The 73-byte header and the two data items make up the whole file, so the items take 165 - 73 =
  // 92 bytes together.
  EXPECT_EQ(library->AppendPosition(), 165);
  EXPECT_EQ(library->CountEntries(kTypeData, EntryState::kActive), 2);
  for (s16 type : {kTypeFile, kTypeGroup, kTypeClass, kTypeModule}) {
    EXPECT_EQ(library->CountEntries(type, EntryState::kActive), 0) << type;
  }
  const LibraryHeader& header = library->Header();
  EXPECT_EQ(header.header_length, 73);
  EXPECT_EQ(header.active_entries, 2);
  EXPECT_EQ(header.max_active_count, 3);
  EXPECT_EQ(header.max_groups_per_module, 2);
  LIBDATA* description = nullptr;
  ASSERT_EQ(library->Find(Text("description"), nullptr, kTypeData, &description), Result::kOk);
  // The value is read up to its terminator, so this also needs a zero right after the 28 blanks.
  EXPECT_EQ(std::string(description->value), std::string(28, ' '));
}

// A library opened without loading (for a scan under its lock) locks the file, and answers
// every operation as a file that did not load.
TEST_F(LookupTest, AnUnloadedLibraryOnlyLocksTheFile) {
  ThreeVersions().reset();
  std::unique_ptr<LIBRARY> library;
  ASSERT_EQ(LIBRARY::OpenUnloaded("TEST.LIB", "rb", library), Result::kOk);
  EXPECT_FALSE(library->IsLoaded());
  bool ran = false;
  EXPECT_EQ(library->WhileShared([&] { ran = true; }), Result::kOk);
  EXPECT_TRUE(ran);
  EXPECT_EQ(library->Refresh(), Result::kNoLibrary);
  EXPECT_EQ(VersionFound(*library, nullptr), -ResultCode(Result::kNoLibrary));
  // The pointer still holds the library opened above; a failed open must empty it, so a caller
  // cannot go on using the earlier one.
  EXPECT_EQ(LIBRARY::OpenUnloaded("MISSING.LIB", "rb", library), Result::kNotFound);
  EXPECT_EQ(library, nullptr);
}

TEST_F(LookupTest, FindFoldsTheCallersTextAndMatchesTheStoredName) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "hello.c", "hi"), Result::kOk);
  Text name("hello.c");
  LIBFILE* version = nullptr;
  ASSERT_EQ(library->Find(name, nullptr, kTypeFile, &version), Result::kOk);
  // Find folds the text in the caller's own buffer, which is why the name is kept in a variable
  // here: a temporary would be gone before this check.
  EXPECT_EQ(name.str(), "HELLO.C");
  EXPECT_STREQ(version->Name(), "HELLO.C");
  LIBMODULE* module = nullptr;
  EXPECT_EQ(library->Find(Text("Hello.C"), nullptr, kTypeModule, &module), Result::kOk);
  EXPECT_STREQ(module->Name(), "HELLO.C");
  // The name must match under the right type.
  EXPECT_EQ(library->Find(Text("HELLO.C"), nullptr, kTypeGroup, &module), Result::kNotFound);
  // A leading part of a stored name is no match; the whole name with its extension must agree.
  EXPECT_EQ(library->Find(Text("HELLO"), nullptr, kTypeFile, &version), Result::kNotFound);
}

TEST_F(LookupTest, VersionTextSelectsAnActiveVersionOrTheNewest) {
  auto library = ThreeVersions();
  struct Case {
    const char* text;
    s32 found;  // version number, or minus the status
  };
  // Text that gives no number above zero ("", "x", "0" or none) selects the newest active version,
  // here 3. Leading blanks and a plus sign are accepted, so "+1" gives 1. A number with no active
  // version, such as the deleted 2 or the unused 4, fails with -6 and does not fall back to the
  // newest.
  const std::vector<Case> cases = {{"1", 1},     {"2", -6}, {"  3", 3}, {"", 3},   {"x", 3},
                                   {nullptr, 3}, {"0", 3},  {"+1", 1},  {"4", -6}, {"3rd", 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(VersionFound(*library, c.text), c.found) << (c.text ? c.text : "(none)");
  }
  library.reset();
  auto reopened = Open();
  for (const Case& c : cases) {
    EXPECT_EQ(VersionFound(*reopened, c.text), c.found)
        << "reopened, " << (c.text ? c.text : "(none)");
  }
  // The first lookups of a type scan the entries; later ones, as above, go through a table of
  // the names, which follows versions added and deleted since.
  for (const Case& c : cases) {
    // Each case opens a library of its own, which lives until the end of the statement, so no
    // earlier lookup can have built the table.
    EXPECT_EQ(VersionFound(*Open(), c.text), c.found)
        << "first lookup, " << (c.text ? c.text : "(none)");
  }
  ASSERT_EQ(AddContent(*reopened, "hello.c", "four"), Result::kOk);
  ASSERT_EQ(reopened->DeleteVersion(Text("HELLO.C"), "3"), Result::kOk);
  // Version 4 is now the newest, 3 has just been deleted and 1 is untouched. A table left as it
  // was before the two changes would still answer 3 to the first two cases.
  for (const Case& c : std::vector<Case>{{nullptr, 4}, {"3", -6}, {"1", 1}, {"4", 4}}) {
    EXPECT_EQ(VersionFound(*reopened, c.text), c.found)
        << "changed, " << (c.text ? c.text : "(none)");
  }
}

TEST_F(LookupTest, ListOrderIsTheReverseOfFileOrderAndNewEntriesComeFirst) {
  ThreeVersions();
  auto library = Open();
  std::vector<s32> offsets = ForwardOffsets(*library);
  ASSERT_EQ(offsets.size(), 8u);  // 2 items, member record, 3 versions, group, class
  // Entries are appended to the file, so falling offsets mean that the newest entry is met first,
  // and that is how a lookup without a version finds the newest. The last offset is 73, directly
  // behind the header.
  for (std::size_t i = 1; i < offsets.size(); ++i) EXPECT_GT(offsets[i - 1], offsets[i]);
  EXPECT_EQ(offsets.back(), 73);

  ASSERT_EQ(AddContent(*library, "hello.c", "four"), Result::kOk);
  EXPECT_EQ(VersionFound(*library, nullptr), 4);
  // The new version is the last entry in the file: 119 bytes of fixed fields, 4 bytes of data
  // ("four") and a 4-byte checksum, 127 in all, end at the append position.
  EXPECT_EQ(static_cast<LIBENTRY*>(library->Entries()->first())->Offset(),
            static_cast<s32>(library->AppendPosition() - (119 + 4 + 4)));
}

TEST_F(LookupTest, LookupsInsideAWalkDoNotMoveIt) {
  ThreeVersions();
  auto library = Open();
  // A walk with nothing done inside it gives the order that the disturbed walk below must repeat.
  std::vector<s32> plain = ForwardOffsets(*library);

  std::vector<s32> walked;
  LINKLIST* list = library->Entries();
  for (LISTOBJECT* o = list->first(); o; o = list->next()) {
    walked.push_back(static_cast<LIBENTRY*>(o)->Offset());
    LIBENTRY* entry = nullptr;
    library->Find(Text("HELLO.C"), "1", kTypeFile, &entry);
    library->Find(Text("NOTHERE"), nullptr, kTypeModule, &entry);
    library->CountEntries(kTypeFile, EntryState::kActive);
    library->LastVersion(Text("HELLO.C"));
    LIBGROUP* group = nullptr;
    library->FindGroupByNumber(1, &group);
    LIBFILE* by_date = nullptr;
    library->FindVersionByDate(Text("HELLO.C"), kFileTime, kFileDate, &by_date);
    // The list has one current position, shared by all who walk it. A lookup that left it
    // elsewhere would make the next() of this loop skip entries, repeat them or stop early, so
    // each call above must put it back.
    ASSERT_EQ(list->current(), o);
  }
  EXPECT_EQ(walked, plain);
}

TEST_F(LookupTest, MarkDeletedCountsAndHidesTheEntryWithoutChangingTheLength) {
  auto library = ThreeVersions();
  LIBGROUP* group = nullptr;
  ASSERT_EQ(library->Find(Text("TOOLS"), nullptr, kTypeGroup, &group), Result::kOk);
  std::size_t length = ReadFile("TEST.LIB").size();
  s32 active = library->CountEntries(kTypeGroup, EntryState::kActive);
  s32 deleted = library->CountEntries(kTypeGroup, EntryState::kDeleted);
  ASSERT_EQ(library->MarkDeleted(group), Result::kOk);
  EXPECT_EQ(library->CountEntries(kTypeGroup, EntryState::kActive), active - 1);
  EXPECT_EQ(library->CountEntries(kTypeGroup, EntryState::kDeleted), deleted + 1);
  EXPECT_EQ(library->Find(Text("TOOLS"), nullptr, kTypeGroup, &group), Result::kNotFound);
  std::string bytes = ReadFile("TEST.LIB");
  EXPECT_EQ(bytes.size(), length);
  // The header in the file holds the active count at byte 20 and the deleted count at byte 24.
  // Both must be written by the time MarkDeleted returns, as the library is still open here.
  EXPECT_EQ(S32At(bytes, 20), library->Header().active_entries);
  EXPECT_EQ(S32At(bytes, 24), 2);  // version 2 and the group

  library.reset();
  auto reopened = Open();
  EXPECT_EQ(reopened->CountEntries(kTypeGroup, EntryState::kDeleted), 1);
  EXPECT_EQ(reopened->CountEntries(kTypeFile, EntryState::kDeleted), 1);
  EXPECT_EQ(reopened->CountEntries(kTypeFile, EntryState::kActive), 2);
  EXPECT_EQ(reopened->Find(Text("TOOLS"), nullptr, kTypeGroup, &group), Result::kNotFound);
}

TEST_F(LookupTest, FindVersionByDateMatchesNameTimeAndDate) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "1"), Result::kOk);
  WriteSource("a.c", "2");
  Text path("a.c");
  LIBFILE* later = nullptr;
  // Version 1 got kFileTime from the helper, so AddFile is called directly to give version 2 a
  // time one higher; the two then differ in time alone.
  ASSERT_EQ(library->AddFile(path, kFileTime + 1, kFileDate, nullptr, &later, 1), Result::kOk);
  LIBFILE* found = nullptr;
  ASSERT_EQ(library->FindVersionByDate(Text("a.c"), kFileTime, kFileDate, &found), Result::kOk);
  EXPECT_EQ(found->Version(), 1);
  ASSERT_EQ(library->FindVersionByDate(Text("a.c"), kFileTime + 1, kFileDate, &found), Result::kOk);
  EXPECT_EQ(found, later);
  // Name and time match version 1 here, so a wrong date by itself must be enough to fail.
  EXPECT_EQ(library->FindVersionByDate(Text("a.c"), kFileTime, kFileDate + 1, &found), Result::kNotFound);
  ASSERT_EQ(library->DeleteVersion(Text("a.c"), "1"), Result::kOk);
  // The same search found version 1 before; a deleted version no longer counts as a match.
  EXPECT_EQ(library->FindVersionByDate(Text("a.c"), kFileTime, kFileDate, &found), Result::kNotFound);
}

}  // namespace
}  // namespace enginetest
