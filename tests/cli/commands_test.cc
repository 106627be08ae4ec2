// The twelve commands: progress lines, checks, prompts, the messages after the engine call, and
// what the library and the current directory hold afterwards.
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/library.h"
#include "engine/password.h"
#include "tests/support/pomrel_folder.h"
#include "tests/support/report_text.h"

namespace {

// Puts the banner in front of the expected text; an empty argument still checks that the banner
// was printed and that nothing came after it.
std::string Out(const std::string& after_banner) { return kBanner + after_banner; }

// work.lib holds MAIN.C in two versions, "one\n" and "two!\n". Its source main.c is removed
// again, so the folder holds only work.lib; extracting writes MAIN.C, the stored name.
class CommandTest : public PomrelFolder {
 protected:
  // Both additions use one name, so they become versions 1 and 2 and leave room for one more under
  // the default limit of three. The snapshot has to come after them, because each addition changes
  // the library file.
  void SetUp() override {
    CreateLibrary("work.lib");
    AddVersion("work.lib", "main.c", "one\n");
    AddVersion("work.lib", "main.c", "two!\n");
    std::filesystem::remove(PathOf("main.c"));
    before_ = Read("work.lib");
  }
  void ExpectLibraryUnchanged() { EXPECT_EQ(Read("work.lib"), before_); }

  // The library's bytes as SetUp left them. A test that changes the library on purpose has to read
  // them again before it calls ExpectLibraryUnchanged, as the COMPRESS test does.
  std::string before_;
};

TEST_F(CommandTest, LibraryMadeByPomrelIsReadByTheEngine) {
  LIBRARY library(PathOf("work.lib").c_str(), "r+b");
  ASSERT_TRUE(library.IsLoaded());
  EXPECT_STREQ(library.Name(), "work.lib");
  EXPECT_EQ(library.CountEntries(kTypeFile, EntryState::kActive), 2);
  // The name is looked up in lower case although it is stored as MAIN.C, so Find and LastVersion
  // must match it without regard to case.
  char member[] = "main.c";
  LIBFILE* first = nullptr;
  ASSERT_EQ(library.Find(member, "1", kTypeFile, &first), Result::kOk);
  EXPECT_EQ(first->Length(), 4);
  EXPECT_EQ(library.LastVersion(member), 2);
  EXPECT_EQ(StoredPassword(library), "");
}

// ---------------------------------------------------------------- ADD

TEST_F(CommandTest, AddStoresTheNextVersion) {
  Write("util.c", "u\n");
  Transcript added = RunOk({"-LIB=work.lib", "-ADD=util.c"});
  EXPECT_EQ(added.out, Out("*** Add util.c to Library work.lib \n"));
  EXPECT_EQ(added.err, kCompleted);
  // The leading line end makes UTIL.C start a line, and the space after the 2 keeps a length such
  // as 20 from matching.
  EXPECT_NE(Report("work.lib").find("\nUTIL.C\nVersion=1 Length=2 "), std::string::npos);
}

// The progress line repeats the path as typed, while the member is stored as LIB.C: src/ is
// dropped and the rest is put in upper case.
TEST_F(CommandTest, AddTakesTheMemberNameAfterTheLastSlash) {
  ASSERT_EQ(mkdir(PathOf("src").c_str(), 0755), 0);
  Write("src/lib.c", "x");
  Transcript added = RunOk({"-LIB=work.lib", "-ADD=src/lib.c"});
  EXPECT_EQ(added.out, Out("*** Add src/lib.c to Library work.lib \n"));
  EXPECT_EQ(added.err, kCompleted);
  EXPECT_NE(Report("work.lib").find("\nLIB.C\nVersion=1 Length=1 "), std::string::npos);
}

TEST_F(CommandTest, AddBeyondTheVersionLimitStoresNothing) {
  // This is the third version, as many as a new library allows. The source has to be in the folder
  // for the next ADD, which would otherwise stop at the missing file and not at the limit.
  AddVersion("work.lib", "main.c", "three\n");  // main.c stays in the folder
  std::string three_versions = Read("work.lib");
  Transcript added = RunOk({"-LIB=work.lib", "-ADD=main.c"});
  EXPECT_EQ(added.out, Out("*** Add main.c to Library work.lib \n"
                           "Too many versions of this file in the library. \n"));
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(Read("work.lib"), three_versions);
}

// One modification time and the packed DOS words it must become. The time word holds seconds / 2
// in bits 0 to 4, minutes from bit 5 and hours from bit 11; the date word holds the day in bits 0
// to 4, the month from bit 5 and the years since 1980 from bit 9. For 2024-03-15 13:45:31 that is
// 15 + 1440 + 26624 = 28079 and 15 + 96 + 22528 = 22639.
struct StampCase {
  const char* what;
  const char* time_zone;
  std::time_t mtime;
  std::uint16_t dos_time;
  std::uint16_t dos_date;
};

// googletest finds this function by the argument's type and prints the description for a failing
// case; without it the struct would show as raw bytes.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.what; }

// Derives from PomrelFolder and not from CommandTest, so the test makes its own library with a
// single version, whose record then lies at a known offset.
class AddStamp : public PomrelFolder, public ::testing::WithParamInterface<StampCase> {};

// Reads a little-endian 16-bit number: the bytes AF 6D give 0x6DAF, which is 28079. The casts
// matter for bytes from 0x80 up, which a signed char would widen to a negative number, setting the
// high bits. The caller must make sure that offset + 1 lies inside the string.
std::uint16_t U16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

TEST_P(AddStamp, StoresTheFilesModificationTimeAsDosTimeAndDate) {
  // The same moment is hour 13 in UTC and hour 8 in EST5, so the zone has to be in place before
  // ADD turns it into local time.
  time_zone_ = GetParam().time_zone;
  CreateLibrary("work.lib");
  Write("main.c", "0123456789");
  // Has to follow Write, which gives the file the time of writing.
  SetModificationTime("main.c", GetParam().mtime);
  RunOk({"-LIB=work.lib", "-ADD=main.c"});
  // Member record at 165 (71 bytes), version at 236: time and date at body offsets 10 and 12.
  std::string bytes = Read("work.lib");
  // The 236 bytes before the version, 123 for its record and ten of data make 369. Being an
  // assertion, it ends the test at a wrong size, before the fixed offsets are read.
  ASSERT_EQ(bytes.size(), 369u);
  // The version's body starts 12 bytes into its entry, so the time is at 236 + 12 + 10 = 258 and
  // the date right behind it at 260.
  EXPECT_EQ(U16At(bytes, 236 + 12 + 10), GetParam().dos_time) << GetParam().what;
  EXPECT_EQ(U16At(bytes, 236 + 12 + 12), GetParam().dos_date) << GetParam().what;
}

// EST5 is five hours behind UTC all year round.
INSTANTIATE_TEST_SUITE_P(
    Stamps, AddStamp,
    ::testing::Values(
        // 2024-03-15 13:45:31 UTC: seconds / 2 = 15.
        StampCase{"an ordinary time", "UTC", 1710510331, 15 | 45 << 5 | 13 << 11,
                  15 | 3 << 5 | 44 << 9},
        StampCase{"the time is local time", "EST5", 1710510331, 15 | 45 << 5 | 8 << 11,
                  15 | 3 << 5 | 44 << 9},
        StampCase{"the first moment DOS can hold", "UTC", 315532800, 0, 1 | 1 << 5},
        StampCase{"before 1980 clamps to its start", "UTC", 0, 0, 1 | 1 << 5},
        // 1980-01-01 00:00 UTC is still 1979 in EST5.
        StampCase{"before 1980 in local time clamps too", "EST5", 315532800, 0, 1 | 1 << 5},
        // 2200-01-01 00:00:00 UTC.
        StampCase{"after 2107 clamps to its end", "UTC", 7258118400, 29 | 59 << 5 | 23 << 11,
                  31 | 12 << 5 | 127 << 9}));

// ---------------------------------------------------------------- EXTRACT

// A version that starts with digits is read up to them; an empty one means the newest.
TEST_F(CommandTest, VersionsWithLeadingDigitsOrNoTextKeepTheirMeaning) {
  // An empty value is accepted here, whereas a value with text but no leading digits, such as v1,
  // is refused in the ChangesNothing cases.
  Transcript newest = RunOk({"-LIB=work.lib", "-EXTRACT=main.c", "-VERSION=", ""});
  EXPECT_EQ(newest.err, kCompleted);
  EXPECT_EQ(Read("MAIN.C"), "two!\n");
  Transcript deleted = RunOk({"-LIB=work.lib", "-DELETE=main.c", "-VERSION=1st"});
  EXPECT_EQ(deleted.err, kCompleted);
  // Deleting marks the entry and leaves it where it was: version 1 is still listed at offset 236,
  // now with status 2.
  EXPECT_NE(Report("work.lib").find("\nMAIN.C\nVersion=1 Length=4 Offset=236 Status=2 "),
            std::string::npos);
}

TEST_F(CommandTest, ExtractWritesTheStoredNameInTheCurrentFolder) {
  Transcript extracted = RunOk({"-LIB=work.lib", "-EXTRACT=main.c"});
  EXPECT_EQ(extracted.out, Out("*** Extract main.c from Library work.lib \n"));
  EXPECT_EQ(extracted.err, kCompleted);
  EXPECT_EQ(Read("MAIN.C"), "two!\n");
  EXPECT_FALSE(Exists("main.c"));
}

TEST_F(CommandTest, ExtractOfAnOlderVersion) {
  RunOk({"-LIB=work.lib", "-EXTRACT=main.c", "-VERSION=1"});
  EXPECT_EQ(Read("MAIN.C"), "one\n");
}

TEST_F(CommandTest, ExtractNeverWritesOverTheLibraryItself) {
  // A library file that carries its own member's stored name, reached under two spellings.
  CreateLibrary("LIB.C");
  ASSERT_EQ(mkdir(PathOf("src").c_str(), 0755), 0);
  AddVersion("LIB.C", "src/lib.c", "code\n");
  // A hard link gives the same file a second name that has nothing in common with LIB.C, so the
  // refusal cannot rest on comparing the two names.
  ASSERT_EQ(link(PathOf("LIB.C").c_str(), PathOf("other.lib").c_str()), 0);
  std::string library = Read("LIB.C");
  for (const char* name : {"LIB.C", "other.lib"}) {
    Transcript refused = RunOk({"-LIB=" + std::string(name), "-EXTRACT=lib.c"});
    EXPECT_EQ(refused.out, Out("*** Extract lib.c from Library " + std::string(name) + " \n"));
    EXPECT_EQ(refused.err, "LIB.C is the library itself - not overwritten \n");
    EXPECT_EQ(Read("LIB.C"), library);
  }
  // A group extract skips that member and leaves the library as it was.
  RunOk({"-LIB=other.lib", "-ADD_GROUP=all"});
  RunOk({"-LIB=other.lib", "-ADD_TO_GROUP=lib.c", "-GROUP=all"});
  // Adding the group and its member changed the library, so the bytes to compare with are read
  // anew before the extract.
  library = Read("LIB.C");
  RunOk({"-LIB=other.lib", "-EXTRACT_GROUP=all"});
  EXPECT_EQ(Read("LIB.C"), library);
}

// ---------------------------------------------------------------- groups

TEST_F(CommandTest, GroupIsCreatedFilledExtractedAndEmptied) {
  // The steps build on each other: the group must exist before main.c can join it, and main.c must
  // have joined before it can be extracted or removed. A step that fails leaves out the completion
  // message, so an empty standard error is what tells it from success.
  Transcript made = RunOk({"-LIB=work.lib", "-ADD_GROUP=tools"});
  EXPECT_EQ(made.out, Out("*** Add group tools to Library work.lib \n"));
  EXPECT_EQ(made.err, kCompleted);

  // Group names match without regard to case, so Tools is the group that already exists.
  Transcript again = RunOk({"-LIB=work.lib", "-ADD_GROUP=Tools"});  // status 2
  EXPECT_EQ(again.out, Out("*** Add group Tools to Library work.lib \n"));
  EXPECT_EQ(again.err, "");

  Transcript joined = RunOk({"-LIB=work.lib", "-ADD_TO_GROUP=main.c", "-GROUP=tools"});
  EXPECT_EQ(joined.out, Out("*** Add main.c to group tools \n"));
  EXPECT_EQ(joined.err, kCompleted);

  Transcript extracted = RunOk({"-LIB=work.lib", "-EXTRACT_GROUP=tools"});
  EXPECT_EQ(extracted.out, Out("*** Extract group tools from Library work.lib \n"));
  EXPECT_EQ(extracted.err, kCompleted);
  EXPECT_EQ(Read("MAIN.C"), "two!\n");

  Transcript left = RunOk({"-LIB=work.lib", "-REMOVE_FROM_GROUP=main.c", "-GROUP=tools"});
  EXPECT_EQ(left.out, Out("*** Remove main.c from group tools \n"));
  EXPECT_EQ(left.err, kCompleted);

  Transcript not_in = RunOk({"-LIB=work.lib", "-REMOVE_FROM_GROUP=main.c", "-GROUP=tools"});
  EXPECT_EQ(not_in.out, Out("*** Remove main.c from group tools \n"));  // status 10
  EXPECT_EQ(not_in.err, "");
}

// ---------------------------------------------------------------- classes

TEST_F(CommandTest, ClassIsCreatedFilledAndExtracted) {
  // No group called any has been added, and ADD_CLASS still completes: it needs a group name to be
  // given, not one that exists.
  Transcript made = RunOk({"-LIB=work.lib", "-ADD_CLASS=rel", "-GROUP=any"});
  EXPECT_EQ(made.out, Out("*** Add class rel to Library work.lib \n"));
  EXPECT_EQ(made.err, kCompleted);

  // A class holds a member at a fixed version. Version 1 joins while 2 is the newest, so getting
  // "one\n" from the extract shows that the class's own number was followed.
  Transcript joined = RunOk({"-LIB=work.lib", "-ADD_TO_CLASS=main.c", "-CLASS=rel", "-VERSION=1"});
  EXPECT_EQ(joined.out, Out("*** Add main.c version 1 to class rel \n"));
  EXPECT_EQ(joined.err, kCompleted);

  Transcript extracted = RunOk({"-LIB=work.lib", "-EXTRACT_CLASS=rel"});
  EXPECT_EQ(extracted.out, Out("*** Extract class rel from Library work.lib \n"));
  EXPECT_EQ(extracted.err, kCompleted);
  EXPECT_EQ(Read("MAIN.C"), "one\n");
}

// ---------------------------------------------------------------- runs that change nothing

struct UnchangedCase {
  const char* what;
  std::vector<std::string> arguments;  // after -LIB=work.lib
  std::string out_after_banner;
  std::string err;
  const char* source = nullptr;  // a file written into the folder first
};

void PrintTo(const UnchangedCase& c, std::ostream* os) { *os << c.what; }

class ChangesNothing : public CommandTest, public ::testing::WithParamInterface<UnchangedCase> {};

// The library stays as it was and nothing but it (and the case's source) is in the folder.
TEST_P(ChangesNothing, PrintsExactly) {
  const UnchangedCase& c = GetParam();
  std::set<std::string> expected_files{"work.lib"};
  if (c.source != nullptr) {
    Write(c.source, "x");
    expected_files.insert(c.source);
  }
  std::vector<std::string> arguments{"-LIB=work.lib"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  Transcript shown = RunOk(arguments);
  EXPECT_EQ(shown.out, Out(c.out_after_banner)) << c.what;
  EXPECT_EQ(shown.err, c.err) << c.what;
  ExpectLibraryUnchanged();
  // Collected after the run as a set, since directory_iterator gives no fixed order. Equality
  // catches a file left behind as well as one that has gone.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, expected_files) << c.what;
}

constexpr const char* kClass = "A class name is required \n";
constexpr const char* kGroup = "A group name is required \n";
constexpr const char* kModule = "A module name is required \n";
constexpr const char* kVersion = "A version number is required \n";
constexpr const char* kFile = "A file name is required \n";

// Two kinds of failure are listed. When a name is given but cannot be used, the progress line
// comes first and a reason, if there is one, follows on standard output. When a name or number is
// not given, the refusal is on standard error and comes before the progress line, except for
// ADD_CLASS. A new case has to put its text in the matching field.
INSTANTIATE_TEST_SUITE_P(
    Failures, ChangesNothing,
    ::testing::Values(
        UnchangedCase{"ADD of a missing file",
                      {"-ADD=nofile.c"},
                      "*** Add nofile.c to Library work.lib \nFile nofile.c not found...\n",
                      ""},
        // 15 characters; a member name holds 12.
        UnchangedCase{"ADD of a name too long for its field",
                      {"-ADD=thirteen_char.c"},
                      "*** Add thirteen_char.c to Library work.lib \n"
                      "*** Error *** Status code = [5]\n",
                      "",
                      "thirteen_char.c"},
        UnchangedCase{"EXTRACT of an unknown member",
                      {"-EXTRACT=other.c"},
                      "*** Extract other.c from Library work.lib \n",
                      ""},
        UnchangedCase{"EXTRACT of an unknown version",
                      {"-EXTRACT=main.c", "-VERSION=9"},
                      "*** Extract main.c from Library work.lib \n",
                      ""},
        UnchangedCase{"DELETE of an unknown version",
                      {"-DELETE=main.c", "-VERSION=7"},
                      "*** Delete module main.c in Library work.lib \n",
                      ""},
        UnchangedCase{"ADDTOGROUP to an unknown group",
                      {"-ADD_TO_GROUP=main.c", "-GROUP=nope"},
                      "*** Add main.c to group nope \n",
                      ""},
        UnchangedCase{"EXTRACTGROUP of an unknown group",
                      {"-EXTRACT_GROUP=nope"},
                      "*** Extract group nope from Library work.lib \nUnknown Group name NOPE \n",
                      ""},
        UnchangedCase{"ADDTOCLASS to an unknown class",
                      {"-ADD_TO_CLASS=main.c", "-CLASS=nope", "-VERSION=1"},
                      "*** Add main.c version 1 to class nope \n",
                      ""},
        UnchangedCase{"EXTRACTCLASS of an unknown class",
                      {"-EXTRACT_CLASS=nope"},
                      "*** Extract class nope from Library work.lib \nUnknown Class name NOPE \n",
                      ""},
        // ADDCLASS prints its progress line first, then wants a class and a group.
        UnchangedCase{"ADDCLASS without group",
                      {"-ADD_CLASS=rel"},
                      "*** Add class rel to Library work.lib \n",
                      kGroup},
        UnchangedCase{"ADDCLASS without class",
                      {"-GROUP=g", "-ADD_CLASS="},
                      "*** Add class  to Library work.lib \n",
                      kClass},
        UnchangedCase{"ADDCLASS without either",
                      {"-ADD_CLASS="},
                      "*** Add class  to Library work.lib \n",
                      kClass},
        // ADDTOCLASS wants class, module and version, in that order, before its progress line.
        UnchangedCase{"ADDTOCLASS without anything", {"-ADD_TO_CLASS="}, "", kClass},
        UnchangedCase{
            "ADDTOCLASS without class", {"-ADD_TO_CLASS=main.c", "-VERSION=1"}, "", kClass},
        UnchangedCase{"ADDTOCLASS without module",
                      {"-CLASS=rel", "-VERSION=1", "-ADD_TO_CLASS="},
                      "",
                      kModule},
        UnchangedCase{
            "ADDTOCLASS without version", {"-ADD_TO_CLASS=main.c", "-CLASS=rel"}, "", kVersion},
        // A version without a number would select the newest one.
        UnchangedCase{
            "DELETE with a version of no digits", {"-DELETE=main.c", "-VERSION=v1"}, "", kVersion},
        UnchangedCase{"EXTRACT with a version of no digits",
                      {"-EXTRACT=main.c", "-VERSION=last"},
                      "",
                      kVersion},
        UnchangedCase{"ADDTOCLASS with a version of no digits",
                      {"-ADD_TO_CLASS=main.c", "-CLASS=rel", "-VERSION=v2"},
                      "",
                      kVersion},
        // The commands that pass a name on refuse an unset one the same way, before any call.
        UnchangedCase{"ADD without file", {"-ADD="}, "", kFile},
        UnchangedCase{"LIST without file", {"-LIST="}, "", kFile},
        UnchangedCase{"COMPRESS without file", {"-COMPRESS="}, "", kFile},
        UnchangedCase{"ADDGROUP without group", {"-ADD_GROUP="}, "", kGroup},
        UnchangedCase{"ADDTOGROUP without group", {"-ADD_TO_GROUP=main.c"}, "", kGroup},
        UnchangedCase{"ADDTOGROUP without module", {"-GROUP=g", "-ADD_TO_GROUP="}, "", kModule},
        UnchangedCase{"REMOVEFROMGROUP without group", {"-REMOVE_FROM_GROUP=main.c"}, "", kGroup},
        UnchangedCase{
            "REMOVEFROMGROUP without module", {"-GROUP=g", "-REMOVE_FROM_GROUP="}, "", kModule},
        UnchangedCase{"EXTRACT without module", {"-EXTRACT="}, "", kModule},
        UnchangedCase{"DELETE without module", {"-DELETE="}, "", kModule},
        UnchangedCase{"EXTRACTGROUP without group", {"-EXTRACT_GROUP="}, "", kGroup},
        UnchangedCase{"EXTRACTCLASS without class", {"-EXTRACT_CLASS="}, "", kClass}));

// ---------------------------------------------------------------- LIST and DELETE

TEST_F(CommandTest, ListReplacesTheReportWithoutAsking) {
  RunOk({"-LIB=work.lib", "-ADD_GROUP=tools"});
  RunOk({"-LIB=work.lib", "-ADD_TO_GROUP=main.c", "-GROUP=tools"});
  RunOk({"-LIB=work.lib", "-ADD_CLASS=rel", "-GROUP=any"});
  RunOk({"-LIB=work.lib", "-ADD_TO_CLASS=main.c", "-CLASS=rel", "-VERSION=1"});
  Transcript deleted = RunOk({"-LIB=work.lib", "-DELETE=main.c", "-VERSION=2"});
  EXPECT_EQ(deleted.out, Out("*** Delete module main.c in Library work.lib \n"));
  EXPECT_EQ(deleted.err, kCompleted);

  // Old text of 5000 bytes is there to be replaced. The comparison with the expected report covers
  // the whole file, so a z left behind the new text would make it fail.
  Write("report.txt", std::string(5000, 'z'));
  Transcript listed = RunOk({"-LIB=work.lib", "-LIST=report.txt"});
  EXPECT_EQ(listed.out, Out("*** List modules in Library work.lib \n"));
  EXPECT_EQ(listed.err, kCompleted);
  // The six active entries are the two data items a new library starts with, the member record,
  // version 1, the group and the class; the deleted one is version 2. Version 1 takes 123 bytes of
  // record and 4 of data from 236 on, so version 2 starts at 236 + 123 + 4 = 363.
  EXPECT_EQ(Read("report.txt"), report_text::HeaderLines("work.lib", 6, 1, 1, 1) +
                                    report_text::VersionBlock("MAIN.C", 1, 4, 236, 1, {1}) +
                                    report_text::VersionBlock("MAIN.C", 2, 5, 363, 2, {}) +
                                    report_text::SetBlock("GROUP ENTRY", "Group", 1, "TOOLS", "") +
                                    report_text::SetBlock("CLASS ENTRY", "Class", 1, "REL", "") +
                                    report_text::ModuleBlock("MAIN.C", 2, 1, 1, {1, 0}));
}

TEST_F(CommandTest, ListNeverWritesOverTheLibraryItself) {
  // The second spelling is a different string for the same file, so comparing names as text would
  // let it through. The message repeats the spelling that was typed.
  for (const char* report : {"work.lib", "./work.lib"}) {
    Transcript refused = RunOk({"-LIB=work.lib", "-LIST=" + std::string(report)});
    EXPECT_EQ(refused.out, Out("*** List modules in Library work.lib \n"));
    EXPECT_EQ(refused.err, std::string(report) + " is the library itself - not overwritten \n");
    ExpectLibraryUnchanged();
  }
}

// ---------------------------------------------------------------- COMPRESS

TEST_F(CommandTest, CompressWritesANewLibraryWithoutDeletedEntries) {
  RunOk({"-LIB=work.lib", "-DELETE=main.c", "-VERSION=1"});
  // The deletion has changed work.lib, so the snapshot is renewed here; the check after COMPRESS
  // then covers that command alone.
  before_ = Read("work.lib");
  Transcript compressed = RunOk({"-LIB=work.lib", "-COMPRESS=small.lib"});
  EXPECT_EQ(compressed.out, Out("*** Compress Library work.lib \n"));
  EXPECT_EQ(compressed.err, kCompleted);
  ExpectLibraryUnchanged();
  // Two fresh data items, the two old ones, the member record and version 2.
  std::string report = Report("small.lib");
  EXPECT_NE(report.find("Active entries.............6 \nDeleted entries............0 \n"),
            std::string::npos);
  // The version that is left keeps its number 2 and does not become 1. The space after the 1 keeps
  // a number such as 10 from matching.
  EXPECT_EQ(report.find("Version=1 "), std::string::npos);
  RunOk({"-LIB=small.lib", "-EXTRACT=main.c"});
  EXPECT_EQ(Read("MAIN.C"), "two!\n");
}

// ---------------------------------------------------------------- questions before replacing

struct OverwriteCase {
  const char* what;
  std::vector<std::string> arguments;  // after -LIB=work.lib
  const char* target;                  // the file that exists and would be replaced
  std::string progress;
  std::size_t replaced_at;  // where the replaced target holds replaced_text
  std::string replaced_text;
};

void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.what; }

class OverwriteQuestion : public CommandTest,
                          public ::testing::WithParamInterface<std::tuple<OverwriteCase, Answer>> {
};

TEST_P(OverwriteQuestion, ComesBeforeTheTargetIsReplaced) {
  const auto& [c, answer] = GetParam();
  // The target must exist with known text: that is what brings up the question, and after a no the
  // same text has to be found.
  Write(c.target, "mine\n");
  std::vector<std::string> arguments{"-LIB=work.lib"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  Transcript asked = Run(arguments, answer.input);
  EXPECT_EQ(asked.out, Out(c.progress) + kOverwriteFile) << c.what;
  EXPECT_EQ(asked.err, answer.overwrites ? kCompleted : "") << c.what;
  // The exit status is 1 after a yes and after a no, so it cannot tell a replaced file from a kept
  // one; the completion message and the file's content do.
  EXPECT_EQ(asked.status, 1);
  if (answer.overwrites) {
    // Compares a piece of the file: from the start for EXTRACT, and seven bytes at offset 12 for
    // COMPRESS, which leaves the rest of the new library unchecked here.
    EXPECT_EQ(Read(c.target).substr(c.replaced_at, c.replaced_text.size()), c.replaced_text)
        << c.what;
  } else {
    EXPECT_EQ(Read(c.target), "mine\n") << c.what;
  }
  ExpectLibraryUnchanged();
}

// Two commands with four answers make eight tests. Both y and Y agree to the replacement; n
// refuses it, and so does empty input, where no answer comes at all.
INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteQuestion,
    ::testing::Combine(::testing::Values(
                           // The member is typed in lower case; the file that would be replaced is
                           // MAIN.C, the stored name, and that is the file the question is about.
                           OverwriteCase{"EXTRACT",
                                         {"-EXTRACT=main.c"},
                                         "MAIN.C",
                                         "*** Extract main.c from Library work.lib \n",
                                         0,
                                         "two!\n"},
                           OverwriteCase{"COMPRESS",
                                         {"-COMPRESS=small.lib"},
                                         "small.lib",
                                         "*** Compress Library work.lib \n",
                                         12,
                                         "TIVRASK"}),
                       ::testing::Values(Answer{"y", true}, Answer{"Y", true}, Answer{"n", false},
                                         Answer{"", false})));

TEST_F(CommandTest, CompressOntoTheLibraryItselfIsRefused) {
  // The link makes alias.lib the same file as work.lib, so the target has to be recognised by
  // which file it is and not by its name.
  ASSERT_EQ(link(PathOf("work.lib").c_str(), PathOf("alias.lib").c_str()), 0);
  for (const char* target : {"work.lib", "./work.lib", "alias.lib"}) {
    // Answering y to a question must not matter: there is no question.
    Transcript refused = Run({"-LIB=work.lib", "-COMPRESS=" + std::string(target)}, "y");
    EXPECT_EQ(refused.out, Out("*** Compress Library work.lib \n")) << target;
    EXPECT_EQ(refused.err, std::string(target) + " is the library itself - not overwritten \n");
    EXPECT_EQ(refused.status, 1);
    // Checked after each target, so that a change made by one is not put down to the next.
    ExpectLibraryUnchanged();
  }
}

}  // namespace
