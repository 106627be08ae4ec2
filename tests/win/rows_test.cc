// List rows: the exact texts of each row kind, the fills over a real library and the creation
// stamp.
#include "win/rows.h"

#include <cstdlib>
#include <ctime>

#include "platform/window/controls.h"
#include "tests/win/pomwin_fixture.h"

namespace {

// A member row is the name without its directories in 13 columns, the version in 3, the size in 7,
// a blank and the description. These widths are what the window code relies on when it reads a
// version back out of a selected row's text.
TEST(RowTextTest, MemberRowsKeepTheirColumns) {
  struct Case {
    const char* name;
    s32 version;
    s32 length;
    const char* description;
    int width;
    std::string row;
  };
  // The version and size are right-aligned. At width 51 the description has 51 - 13 - 3 - 7 - 1 =
  // 27 characters; at width 52 it has 28, so the 30 digits of the last case lose their final two.
  const Case cases[] = {
      {"FOO.C", 2, 1234, "N/A", 51, "FOO.C" + std::string(8, ' ') + "  2" + "   1234" + " N/A"},
      {"DIR\\SUB\\FOO.C", 2, 1234, "N/A", 51,
       "FOO.C" + std::string(8, ' ') + "  2" + "   1234" + " N/A"},
      // A number wider than its columns makes room; a size that fills its columns is set apart.
      {"A.C", 1000, 5, "X", 51, "A.C" + std::string(10, ' ') + "1000" + "      5" + " X"},
      {"A.C", 1, 1048576, "X", 51, "A.C" + std::string(10, ' ') + "  1" + " 1048576" + " X"},
      {"BIG.TXT", 1, 104857655, "N/A", 51,
       "BIG.TXT" + std::string(6, ' ') + "  1" + " 104857655" + " N/A"},
      {"A.C", 1, 70000, "123456789012345678901234567", 51,
       "A.C" + std::string(10, ' ') + "  1" + "  70000" + " 123456789012345678901234567"},
      {"A.C", 1, 7, "123456789012345678901234567890", 52,
       "A.C" + std::string(10, ' ') + "  1" + "      7" + " 1234567890123456789012345678"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemberRow(c.name, c.version, c.length, c.description, c.width), c.row)
        << c.name << c.version;
  }
  // 13 + 3 + 7 + 1 + 27 = 51: a description of 27 characters fills the row exactly, with nothing
  // cut.
  EXPECT_EQ(MemberRow("A.C", 1, 7, "123456789012345678901234567", 51).size(), 51u);
  // The room a number takes is added to the row, so the description keeps its characters.
  std::string wide = MemberRow("A.C", 1234, 104857655, "123456789012345678901234567", 51);
  EXPECT_EQ(wide.size(), 51u + 1 + 1 + 2);  // a digit more, a blank, two digits more
  EXPECT_EQ(wide.substr(wide.size() - 27), "123456789012345678901234567");
  // RowVersion must find the whole number even when it has outgrown its three columns, and gives
  // it without padding. RowVersionField keeps the padding, and the size of seven digits next to it
  // must not run into it.
  EXPECT_EQ(RowVersion(wide), "1234");
  EXPECT_EQ(RowVersionField(MemberRow("A.C", 7, 1048576, "X", 51)), "  7");
}

TEST(RowTextTest, GroupRowsPadNameAndRow) {
  // The name takes 12 columns, then come a blank and the description, padded to the row's width: 4
  // + 8 + 1 + 7 + 28 = 48.
  EXPECT_EQ(SetRow("WORK", "Sources", 48),
            "WORK" + std::string(8, ' ') + " Sources" + std::string(28, ' '));
  // A name of 12 characters leaves no padding, so the separating blank has to come from the row
  // itself.
  EXPECT_EQ(SetRow("TWELVECHARSX", "D", 48).substr(0, 14), "TWELVECHARSX D");
}

TEST(RowTextTest, CreationStampShowsTheYearInTwoDigits) {
  // The expected texts are UTC times; without a fixed zone the result would depend on the machine.
  // tzset makes the C library take up the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(CreationStamp(946719000), "09:30 01/01/00");   // 1 January 2000, 09:30
  EXPECT_EQ(CreationStamp(1798018200), "09:30 12/23/26");  // 23 December 2026, 09:30
  EXPECT_EQ(CreationStamp(804780300), "14:05 07/03/95");   // 3 July 1995, 14:05
}

using FillTest = PomwinTest;

// Cuts each row to its first 16 characters, the 13 of the name and the 3 of the version, so that
// the fills can be compared without sizes and descriptions.
std::vector<std::string> Names(const std::vector<std::string>& rows) {
  std::vector<std::string> names;
  for (const std::string& row : rows) names.push_back(row.substr(0, 16));
  return names;
}

TEST_F(FillTest, ModuleRowsShowTheNewestStoredVersion) {
  std::string path = MakeLibrary(
      "work.lib",
      {{"a.c", "1"}, {"a.c", "22"}, {"a.c", "333"}, {"b.c", "1"}, {"c.c", "1"}, {"c.c", "2"}});
  {
    // The block closes this engine handle before pomwin opens the same file below.
    LIBRARY library(path.c_str(), "r+b");
    char group[] = "WORK";
    library.AddGroup(group, "Sources");
    for (const char* member : {"A.C", "B.C", "C.C"}) {
      char name[16];
      std::snprintf(name, sizeof name, "%s", member);
      char g[] = "WORK";
      EXPECT_EQ(library.AddToGroup(name, g), Result::kOk);
    }
    // Deleting A.C version 3 makes 2 its newest stored version; deleting the only version of B.C
    // leaves a group member with nothing to show.
    char a[] = "A.C";
    EXPECT_EQ(library.DeleteVersion(a, "3"), Result::kOk);
    char b[] = "B.C";
    EXPECT_EQ(library.DeleteVersion(b, "1"), Result::kOk);
  }
  OpenLibrary(path);
  EXPECT_EQ(Names(Active()->List().Rows()),
            (std::vector<std::string>{"A.C            1", "A.C            2", "C.C            1",
                                      "C.C            2"}));
  Command(kCmShowGroups);
  SelectRow("WORK");
  Command(kCmShowGroupMembers);
  // A.C by version 2 (3 deleted), B.C not at all (no version left), C.C by version 2.
  EXPECT_EQ(Names(Active()->List().Rows()),
            (std::vector<std::string>{"A.C            2", "C.C            2"}));

  // The fills are also called directly on list boxes of a plain window, with no dialog around
  // them; they take their data from the library that theApp has open.
  TWindow owner(nullptr);
  TListBox candidates(&owner, 1, 0, 0, 10, 10, kStyleSorted);
  FillClassCandidateRows(*theApp, candidates, kMembersRowWidth, 0);
  // A class holds particular versions, so its candidates are all the stored versions, not just the
  // newest of each member.
  EXPECT_EQ(Names(candidates.Rows()),
            (std::vector<std::string>{"A.C            1", "A.C            2", "C.C            1",
                                      "C.C            2"}));
  // A.C and C.C are both in WORK already and B.C has no version left, so no row is expected here.
  TListBox outside(&owner, 2, 0, 0, 10, 10, kStyleSorted);
  FillModuleRows(*theApp, outside, kMembersRowWidth, 1, true);
  EXPECT_TRUE(outside.Rows().empty());
}

TEST_F(FillTest, ClassMembersAreTheVersionsOfTheClass) {
  std::string path =
      MakeLibrary("work.lib", {{"a.c", "1"}, {"a.c", "2"}, {"a.c", "3"}, {"b.c", "b"}});
  {
    LIBRARY library(path.c_str(), "r+b");
    char klass[] = "REL1";
    library.AddClass(klass, "First release");
    char k1[] = "REL1", a1[] = "A.C";
    // The class gets A.C by version 2, which is deleted again below. Versions 1 and 3 stay in the
    // library but must not take its place, so B.C alone is left in the class.
    EXPECT_EQ(library.AddToClass(k1, a1, "2"), Result::kOk);
    char k2[] = "REL1", b1[] = "B.C";
    EXPECT_EQ(library.AddToClass(k2, b1, "1"), Result::kOk);
    char a2[] = "A.C";
    EXPECT_EQ(library.DeleteVersion(a2, "2"), Result::kOk);
  }
  OpenLibrary(path);
  Command(kCmShowClasses);
  // The description is padded to 35 columns here: 12 + 1 + 35 = 48 characters in the row.
  EXPECT_EQ(Active()->List().Rows(),
            (std::vector<std::string>{"REL1         First release" + std::string(35 - 13, ' ')}));
  SelectRow("REL1");
  Command(kCmShowClassMembers);
  EXPECT_EQ(Names(Active()->List().Rows()), (std::vector<std::string>{"B.C            1"}));
  EXPECT_EQ(Active()->List().Rows()[0], "B.C            1      1 N/A");
}

}  // namespace
