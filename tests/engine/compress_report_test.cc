// Compress keeps numbering, memberships, description, password and the newest-first lookup, also
// when a compressed library is compressed again; the library report's exact text.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/password.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/report_text.h"

namespace enginetest {
namespace {

// Builds small libraries through the engine, compresses or lists them, and compares the results
// with expected fields, records and report text. The compress tests make one library with deleted
// entries and memberships, then compress it in a chain, each output being the input of the next,
// and check the same facts after each step. Another compares a compressed file byte for byte with
// records assembled by hand. The report tests compare the listing with text blocks from shared
// helpers, where the offsets follow from the order in which entries were appended.
class CompressTest : public EngineTest {
 protected:
  // A.C: versions 1, 2 (deleted) and 3; B.C: version 1. Group WORK (1) holds both, group OLD (2)
  // was deleted; class REL (1) holds A.C 3 and B.C 1; class SPARE (2) is empty.
  void BuildRichLibrary() {
    // The order matters: versions, groups and classes are numbered as they are added, and the
    // checks below rely on a.c reaching version 3, work being group 1 and rel being class 1.
    auto library = CreateAndOpen("TEST.LIB", "Project X", "secret");
    for (const char* content : {"a1", "a2", "a3"}) {
      ASSERT_EQ(AddContent(*library, "src/a.c", content), Result::kOk);
    }
    ASSERT_EQ(AddContent(*library, "src/b.c", "b1"), Result::kOk);
    ASSERT_EQ(library->DeleteVersion(Text("a.c"), "2"), Result::kOk);
    ASSERT_EQ(library->AddGroup(Text("work"), "Work in progress"), Result::kOk);
    ASSERT_EQ(library->AddGroup(Text("old"), ""), Result::kOk);
    LIBGROUP* old = nullptr;
    ASSERT_EQ(library->Find(Text("old"), nullptr, kTypeGroup, &old), Result::kOk);
    // The group is deleted after it has taken number 2, which leaves a gap at the top of the
    // numbering that compressing must not close.
    ASSERT_EQ(library->MarkDeleted(old), Result::kOk);
    ASSERT_EQ(library->AddToGroup(Text("a.c"), Text("work")), Result::kOk);
    ASSERT_EQ(library->AddToGroup(Text("b.c"), Text("work")), Result::kOk);
    ASSERT_EQ(library->AddClass(Text("rel"), "Release"), Result::kOk);
    ASSERT_EQ(library->AddClass(Text("spare"), ""), Result::kOk);
    ASSERT_EQ(library->AddToClass(Text("rel"), Text("a.c"), "3"), Result::kOk);
    ASSERT_EQ(library->AddToClass(Text("rel"), Text("b.c"), "1"), Result::kOk);
  }

  // Expects exactly the content of BuildRichLibrary and extracts A.C and B.C into the test's
  // folder. Call it before anything is added to the library at this path, since the counts and
  // numbers are compared exactly.
  void ExpectCarriedOver(const std::string& path) {
    SCOPED_TRACE(path);
    auto library = Open(path);
    EXPECT_EQ(StoredPassword(*library), "secret");
    LIBDATA* description = nullptr;
    ASSERT_EQ(library->Find(Text("DESCRIPTION"), nullptr, kTypeData, &description), Result::kOk);
    // The stored value is padded with spaces to 28 characters: 9 for "Project X" and 19 blanks.
    // Finding it also proves the order of the copies, because each compressed library holds a
    // fresh DESCRIPTION as well and the lookup must meet the copied one first.
    EXPECT_EQ(std::string(description->value), "Project X" + std::string(19, ' '));
    EXPECT_EQ(library->Header().highest_group, 2);
    EXPECT_EQ(library->Header().highest_class, 2);
    EXPECT_EQ(library->Header().deleted_entries, 0);
    EXPECT_EQ(library->CountEntries(kTypeFile, EntryState::kActive), 3);

    LIBMODULE* a = nullptr;
    ASSERT_EQ(library->Find(Text("A.C"), nullptr, kTypeModule, &a), Result::kOk);
    // The member record still counts one deleted version although the version itself is gone from
    // the file. Last version 3 with 2 active and 1 deleted is therefore right after compressing,
    // and the numbering depends on it.
    EXPECT_EQ(std::vector<s32>({a->last_version, a->active_count, a->deleted_count}),
              (std::vector<s32>{3, 2, 1}));
    EXPECT_EQ(std::vector<s32>(a->GroupSlots(), a->GroupSlots() + 2), (std::vector<s32>{1, 0}));
    EXPECT_EQ(a->ClassSlots()[0], 1);
    LIBFILE* version = nullptr;
    ASSERT_EQ(library->Find(Text("A.C"), nullptr, kTypeFile, &version), Result::kOk);
    EXPECT_EQ(version->Version(), 3);  // the newest is still found first
    EXPECT_EQ(version->ClassSlots()[0], 1);
    EXPECT_EQ(library->Find(Text("A.C"), "2", kTypeFile, &version), Result::kNotFound);
    ASSERT_EQ(library->Extract(Text("A.C"), "1", nullptr), Result::kOk);
    EXPECT_EQ(ReadFile("A.C"), "a1");
    // Version 1 was written to A.C just before, so reading "a3" afterwards proves that the group
    // extraction replaced it with the newest version.
    ASSERT_EQ(library->ExtractGroup(Text("work")), Result::kOk);
    EXPECT_EQ(ReadFile("A.C"), "a3");
    EXPECT_EQ(ReadFile("B.C"), "b1");

    LIBGROUP* group = nullptr;
    ASSERT_EQ(library->Find(Text("WORK"), nullptr, kTypeGroup, &group), Result::kOk);
    EXPECT_EQ(group->number, 1);
    EXPECT_STREQ(group->description, "Work in progress");
    EXPECT_EQ(library->Find(Text("OLD"), nullptr, kTypeGroup, &group), Result::kNotFound);
    LIBCLASS* spare = nullptr;
    ASSERT_EQ(library->Find(Text("SPARE"), nullptr, kTypeClass, &spare), Result::kOk);
    EXPECT_EQ(spare->number, 2);
  }

  // What a compressed library does next: numbering goes on from the old highest numbers.
  void ExpectNumberingGoesOn(const std::string& path) {
    SCOPED_TRACE(path);
    auto library = Open(path);
    LIBFILE* version = nullptr;
    WriteSource("src/a.c", "a4");
    ASSERT_EQ(Add(*library, "src/a.c", &version), Result::kOk);
    EXPECT_EQ(version->Version(), 4);
    // OLD was dropped, so WORK is the only group left, yet the next number is 3: it comes from the
    // highest number in the header, 2, and not from a count of the groups.
    ASSERT_EQ(library->AddGroup(Text("next"), ""), Result::kOk);
    LIBGROUP* group = nullptr;
    ASSERT_EQ(library->Find(Text("next"), nullptr, kTypeGroup, &group), Result::kOk);
    EXPECT_EQ(group->number, 3);
  }
};

TEST_F(CompressTest, CompressedTwiceKeepsEverythingTheLibraryShowed) {
  BuildRichLibrary();
  std::string original = ReadFile("TEST.LIB");
  s32 old_active;
  {
    // The block closes the source library before the results are opened, and old_active is
    // declared outside it because the later checks still need the count.
    auto library = Open();
    old_active = library->Header().active_entries;
    ASSERT_EQ(library->Compress("ONE.LIB"), Result::kOk);
    EXPECT_EQ(ReadFile("TEST.LIB"), original);
    // The open library goes on working.
    ASSERT_EQ(library->Extract(Text("b.c"), nullptr, "check.c"), Result::kOk);
    EXPECT_EQ(ReadFile("check.c"), "b1");
  }
  ExpectCarriedOver("ONE.LIB");
  // Each pass starts the new file with its own DESCRIPTION and DATE and then copies the old pair
  // too, so the active count grows by 2 every time: old_active + 2 here and old_active + 4 after
  // the second pass.
  EXPECT_EQ(Open("ONE.LIB")->Header().active_entries, old_active + 2);
  ASSERT_EQ(Open("ONE.LIB")->Compress("TWO.LIB"), Result::kOk);
  ExpectCarriedOver("TWO.LIB");
  EXPECT_EQ(Open("TWO.LIB")->Header().active_entries, old_active + 4);
  ASSERT_EQ(Open("TWO.LIB")->Compress("THREE.LIB"), Result::kOk);
  ExpectCarriedOver("THREE.LIB");
  // Comes last because it adds a version and a group, after which the exact counts of
  // ExpectCarriedOver would no longer hold.
  ExpectNumberingGoesOn("THREE.LIB");
}

TEST_F(CompressTest, CopiesFollowTheFreshItemsInFileOrder) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "main.c", "0123456789"), Result::kOk);
  ASSERT_EQ(library->Compress("NEW.LIB"), Result::kOk);
  std::string old_bytes = ReadFile("TEST.LIB");
  std::string actual = ReadFile("NEW.LIB");
  ASSERT_EQ(actual.size(), 460u);

  HeaderFields header;
  header.header_length = 72;
  // Two fresh data items, the two copied ones, the member and its version make 6; the source
  // library had 4.
  header.active = 6;
  // Both times depend on when the test runs, so they are taken from the file under test and are
  // not themselves verified.
  header.creation_time = S32At(actual, 56);
  header.change_time = S32At(actual, 60);
  // In the old file the version starts at 236: 165 bytes of fresh library plus 71 for the member
  // record. The field lies 103 bytes behind the 12-byte entry header, and taking it from the old
  // file demands that the copy carries it unchanged.
  VersionFields version = AddedVersion("MAIN.C", S32At(old_bytes, 236 + 12 + 103));
  std::string expected = HeaderRecord(header) + Bytes().String("NEW.LIB").str() +
                         DataItemRecord(72, "DESCRIPTION", "N/A" + std::string(25, ' ')) +
                         DataItemRecord(129, "DATE", std::string(13, ' ')) +
                         DataItemRecord(164, "DESCRIPTION", std::string(28, ' ')) +
                         DataItemRecord(221, "DATE", std::string(13, ' ')) +
                         ModuleRecord(256, "MAIN.C", 1, 1, 0) +
                         VersionRecord(327, version, "0123456789");
  EXPECT_EQ(actual, expected);
}

class ReportTest : public EngineTest {
 protected:
  static std::string HeaderLines(int active, int deleted, int group, int klass) {
    return report_text::HeaderLines("TEST.LIB", active, deleted, group, klass);
  }
};

using report_text::ModuleBlock;
using report_text::SetBlock;
using report_text::VersionBlock;

TEST_F(ReportTest, FreshLibraryReportsOnlyItsHeader) {
  auto library = CreateAndOpen();
  ASSERT_EQ(library->List("report.txt"), Result::kOk);
  // The two active entries are the data items a new library starts with; they are counted in the
  // header but get no block of their own.
  EXPECT_EQ(ReadFile("report.txt"), HeaderLines(2, 0, 0, 0));
}

TEST_F(ReportTest, ReportListsVersionsGroupsClassesAndMembersInFileOrder) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "aa"), Result::kOk);   // member at 165, version at 233
  ASSERT_EQ(AddContent(*library, "a.c", "bbb"), Result::kOk);  // version at 358
  ASSERT_EQ(AddContent(*library, "b.c", ""), Result::kOk);     // member at 484, version at 552
  ASSERT_EQ(library->AddGroup(Text("g"), "Group one"), Result::kOk);  // at 675
  ASSERT_EQ(library->AddClass(Text("c"), nullptr), Result::kOk);      // at 707
  ASSERT_EQ(library->AddGroup(Text("h"), "Gone"), Result::kOk);       // at 730
  LIBGROUP* gone = nullptr;
  ASSERT_EQ(library->Find(Text("h"), nullptr, kTypeGroup, &gone), Result::kOk);
  ASSERT_EQ(library->MarkDeleted(gone), Result::kOk);
  ASSERT_EQ(library->AddToGroup(Text("a.c"), Text("g")), Result::kOk);
  ASSERT_EQ(library->AddToClass(Text("c"), Text("a.c"), "2"), Result::kOk);
  ASSERT_EQ(library->DeleteVersion(Text("a.c"), "1"), Result::kOk);
  ASSERT_EQ(library->List("report.txt"), Result::kOk);

  // The 8 active entries are two data items, two members, two versions, group G and class C; the 2
  // deleted ones are version 1 of A.C and group H. File order holds within one kind only: H at 730
  // is listed before class C at 707, and the members come last although A.C stands at 165. Deleted
  // entries are listed too.
  std::string expected = HeaderLines(8, 2, 2, 1) + VersionBlock("A.C", 1, 2, 233, 2, {}) +
                         VersionBlock("A.C", 2, 3, 358, 1, {1}) +
                         VersionBlock("B.C", 1, 0, 552, 1, {}) +
                         SetBlock("GROUP ENTRY", "Group", 1, "G", "Group one") +
                         SetBlock("GROUP ENTRY", "Group", 2, "H", "Gone") +
                         SetBlock("CLASS ENTRY", "Class", 1, "C", "") +
                         ModuleBlock("A.C", 2, 1, 1, {1, 0}) + ModuleBlock("B.C", 1, 1, 0, {0, 0});
  EXPECT_EQ(ReadFile("report.txt"), expected);
}

TEST_F(ReportTest, ReportThatCannotBeCreatedIs4) {
  auto library = CreateAndOpen();
  EXPECT_EQ(library->List("missing/report.txt"), Result::kReportNotCreated);
  std::string before = ReadFile("TEST.LIB");
  // Creating the report over the library would empty it.
  EXPECT_EQ(library->List("TEST.LIB"), Result::kReportNotCreated);
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
}

TEST_F(ReportTest, LongLibraryNameIsReportedWhole) {
  std::string folder;
  // Six folder names of 50 letters, each with a slash, plus the 8 letters of TEST.LIB make a path
  // of 314 characters, enough to expose a name cut to a short fixed buffer.
  for (int i = 0; i < 6; ++i) folder += std::string(50, static_cast<char>('a' + i)) + "/";
  std::filesystem::create_directories(folder);
  std::string path = folder + "TEST.LIB";
  auto library = CreateAndOpen(path);
  ASSERT_STREQ(library->Name(), path.c_str());
  ASSERT_EQ(library->List("report.txt"), Result::kOk);
  std::string report = ReadFile("report.txt");
  EXPECT_EQ(report.substr(0, report.find('\n') + 1), "Library " + path + " \n");
}

}  // namespace
}  // namespace enginetest
