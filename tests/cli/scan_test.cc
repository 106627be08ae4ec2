// The keyword scan, the usage screen and the banner, seen from outside: what pomrel prints for a
// command line, and with which exit status.
#include <string>
#include <vector>

#include "tests/support/pomrel_folder.h"

namespace {

// Runs the real program with a chosen command line and compares what it prints, character for
// character, with the text written here. The fixture puts a library named work.lib into the test's
// folder first, so a command can get past opening it. Most scan rules are rows of one table: a
// single test body runs each row's arguments and checks standard output behind the banner,
// standard error and the exit status. That status is 1 for good and bad command lines alike, so
// only the text tells success from failure. The last test follows the scan through to the files it
// leads to.
constexpr const char* kUsage =
    "Pomrel Version 1.2 Usage\n"
    "-LIB= Library name \n"
    "-EXTRACT= Extract file from library \n"
    "-DELETE= Delete file from library \n"
    "-VERSION= Identify version of file for Extract or Delete \n"
    "-LIST= List the contents of the library in a file \n"
    "-COMPRESS= Remove deleted entries from the library \n"
    "-ADD= Add a file to the library \n"
    "-ADD_GROUP= Create a group in the library \n"
    "-ADD_CLASS= Create a class in the library \n"
    "-GROUP= Group name \n"
    "-EXTRACT_GROUP= Extract all members of this group \n"
    "-EXTRACT_CLASS= Extract all members of this class \n"
    "-CREATE= Create a new library \n"
    "-ADD_TO_GROUP= Add this file to the group \n"
    "-ADD_TO_CLASS= Add this file to the class \n"
    "-DESC= Modify description \n"
    "-REMOVE_FROM_GROUP= Remove file from group \n"
    "-CLASS Class name \n"
    "-PASSWORD= Library password \n";

// Expected on standard error both when no library name was set and when a second command is met,
// so a row expecting it does not by itself prove that the name was missing.
constexpr const char* kLibraryRequired = "A library name is required...\n";

class ScanTest : public PomrelFolder {
 protected:
  // Only work.lib exists. Rows that name a.lib expect no "Library does not exist" line, which
  // shows that the scan fails before the library is looked for.
  void SetUp() override { CreateLibrary("work.lib"); }
};

// Comparing the whole output with the usage text also proves that the banner is left out here,
// unlike in a run that has arguments.
TEST_F(ScanTest, NoArgumentsShowsTheUsageScreenOnly) {
  Transcript shown = Run({});
  EXPECT_EQ(shown.out, kUsage);
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(shown.status, 1);
}

struct ScanCase {
  const char* what;
  std::vector<std::string> arguments;
  // Holds only what follows the banner; the test body puts the banner in front, so a row with an
  // empty string still demands that the banner was printed.
  std::string out_after_banner;
  std::string err;
};

// Shown by GoogleTest in place of the bytes of the case.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

class ScanCases : public ScanTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanCases, PrintsExactly) {
  const ScanCase& c = GetParam();
  Transcript shown = Run(c.arguments);
  EXPECT_EQ(shown.out, kBanner + c.out_after_banner) << c.what;
  EXPECT_EQ(shown.err, c.err) << c.what;
  EXPECT_EQ(shown.status, 1) << c.what;
}

// Each row isolates one rule by what reaches the message. With "-LIB=", "work.lib", "-ADD=",
// "-x.c" both keywords have nothing behind the = and swallow the next argument, so -x.c becomes a
// file name instead of an unknown keyword. The "not found" messages are wanted: m.c and the like
// are never created, and the message repeats the value exactly as the scan stored it.
INSTANTIATE_TEST_SUITE_P(
    Keywords, ScanCases,
    ::testing::Values(
        // The folder holds work.lib; Work.LIB differs by case and does not exist.
        ScanCase{"keywords ignore case, values keep it",
                 {"-lib=Work.LIB", "-Add=Main.C"},
                 "Library does not exist ... \n",
                 ""},
        ScanCase{"a keyword in any case selects its command",
                 {"-lIb=work.lib", "-aDd=Main.C"},
                 "*** Add Main.C to Library work.lib \nFile Main.C not found...\n",
                 ""},
        ScanCase{"an empty value takes the next argument whole",
                 {"-LIB=", "work.lib", "-ADD=", "-x.c"},
                 "*** Add -x.c to Library work.lib \nFile -x.c not found...\n",
                 ""},
        ScanCase{"a value argument that reads like a keyword selects nothing",
                 {"-LIB=work.lib", "-DESC=", "-LIST=x"},
                 "",
                 ""},
        ScanCase{"an empty value as the last argument leaves the setting as it was",
                 {"-LIB=work.lib", "-ADD=m.c", "-LIB="},
                 "*** Add m.c to Library work.lib \nFile m.c not found...\n",
                 ""},
        ScanCase{"-LIB= last leaves the library name unset", {"-LIB="}, "", kLibraryRequired},
        ScanCase{"no library name at all", {"-ADD=m.c"}, "", kLibraryRequired},
        ScanCase{"the later of two library names wins",
                 {"-LIB=a.lib", "-LIB=work.lib", "-ADD=m.c"},
                 "*** Add m.c to Library work.lib \nFile m.c not found...\n",
                 ""},
        ScanCase{"-GROUP= after -ADD_GROUP= names the group",
                 {"-LIB=work.lib", "-ADD_GROUP=tools", "-GROUP=util"},
                 "*** Add group util to Library work.lib \n",
                 kCompleted},
        ScanCase{"a second command fails although a library is named",
                 {"-LIB=a.lib", "-EXTRACT=x.c", "-DELETE=y.c"},
                 "",
                 kLibraryRequired},
        ScanCase{"the same command twice is a second command",
                 {"-LIB=a.lib", "-EXTRACT=x.c", "-EXTRACT=y.c"},
                 "",
                 kLibraryRequired},
        ScanCase{"-CREATE= after another command is a second command",
                 {"-LIST=r.txt", "-CREATE=new.lib"},
                 "",
                 kLibraryRequired},
        ScanCase{"a keyword must end where the table's does",
                 {"-LIB=a.lib", "-LISTING=out.txt"},
                 "",
                 "Unknown Keyword - -LISTING=out.txt \n"},
        ScanCase{"the scan stops at the first unknown argument",
                 {"-LIB=a.lib", "junk", "-LIST=out.txt"},
                 "",
                 "Unknown Keyword - junk \n"},
        ScanCase{"an unknown keyword is named as typed",
                 {"-lib=a.lib", "-Frob=1"},
                 "",
                 "Unknown Keyword - -Frob=1 \n"},
        ScanCase{"only the first = divides keyword and value",
                 {"-LIB=work.lib", "-ADD=out=1.c"},
                 "*** Add out=1.c to Library work.lib \nFile out=1.c not found...\n",
                 ""},
        ScanCase{"-CLASS matches any argument that begins with it",
                 {"-LIB=work.lib", "-ADD_TO_CLASS=m.c", "-VERSION=1", "-classname=Release"},
                 "*** Add m.c version 1 to class Release \n",
                 ""},
        ScanCase{"-CLASS without = takes the next argument as its value",
                 {"-LIB=work.lib", "-ADD_TO_CLASS=m.c", "-VERSION=1", "-CLASS", "Beta"},
                 "*** Add m.c version 1 to class Beta \n",
                 ""},
        ScanCase{"-CLASS without = as the last argument sets nothing",
                 {"-LIB=work.lib", "-ADD_TO_CLASS=m.c", "-VERSION=1", "-CLASS"},
                 "",
                 "A class name is required \n"}),
    [](const ::testing::TestParamInfo<ScanCase>& test) {
      // GoogleTest allows no spaces or punctuation in a test name, so the description cannot serve
      // as one. The index does, which means a row inserted in the middle renumbers the rows behind
      // it: the first row is Case0.
      return "Case" + std::to_string(test.index);
    });

TEST_F(ScanTest, BannerStandsAboveAScanFailure) {
  // The banner stands above a scan failure too, on standard output.
  Transcript failed = Run({"junk"});
  EXPECT_EQ(failed.out, kBanner);
  EXPECT_EQ(failed.err, "Unknown Keyword - junk \n");
}

TEST_F(ScanTest, ValueNextToAnEmptyKeywordIsTakenEvenWhenItIsAKeyword) {
  // -DESC= followed by -LIST=x: the description is "-LIST=x" and no report is written.
  RunOk({"-LIB=work.lib", "-DESC=", "-LIST=x"});
  // A scan that took -LIST=x as a command would have left a report named x in the folder.
  EXPECT_FALSE(Exists("x"));
  // The counter-check: standing on its own, -LIST= does write its report, so the absence of x
  // above comes from the scan and not from a listing that fails. The name also keeps its second =,
  // giving the file out=1.txt.
  Transcript listed = RunOk({"-LIB=work.lib", "-LIST=out=1.txt"});
  EXPECT_EQ(listed.err, kCompleted);
  EXPECT_TRUE(Exists("out=1.txt"));
}

}  // namespace
