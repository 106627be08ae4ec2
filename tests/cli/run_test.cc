// The run around one command: CREATE with its overwrite question, a missing library, a file that
// is not a library, the password rule, and the fatal-message routine.
#include <string>
#include <vector>

#include "engine/library.h"
#include "tests/support/pomrel_folder.h"

namespace {

// The trailing blank before the newline is part of the expected text, since output is compared
// exactly. The name TEST.LIB is fixed here, so a test that uses this line must create that very
// file.
constexpr const char* kCreateTest = "*** Create a new Library TEST.LIB \n";
// Ends without a newline: the prompt is the last thing on stdout, whichever answer follows.
constexpr const char* kOverwriteLibrary = "Library already exists - overwrite ? [ y/n ] ";

using RunTest = PomrelFolder;

TEST_F(RunTest, CreateWritesAFreshLibraryWithoutPasswordAndPrintsNoCompletionLine) {
  Transcript created = Run({"-CREATE=TEST.LIB", "-DESC=Tools of the trade", "-PASSWORD=Secret"});
  EXPECT_EQ(created.out, kBanner + std::string(kCreateTest));
  EXPECT_EQ(created.err, "");
  // Status 1 is also what the fatal-error test expects, so the status alone does not tell success
  // from failure; the text on stderr does.
  EXPECT_EQ(created.status, 1);

  // Header (64), "TEST.LIB" and its NUL, "DESCRIPTION" at 73, "DATE" at 130.
  std::string bytes = Read("TEST.LIB");
  // Two blocks follow the name, each with 12 bytes before its own name and 4 after its text: 73 +
  // 12 + 12 + 29 + 4 = 130, and 130 + 12 + 5 + 14 + 4 = 165.
  ASSERT_EQ(bytes.size(), 165u);
  // The explicit length keeps the closing NUL in the expected string; built from the literal
  // alone, it would stop before it.
  EXPECT_EQ(bytes.substr(12, 8), std::string("TIVRASK\0", 8));
  EXPECT_EQ(bytes.substr(64, 9), std::string("TEST.LIB\0", 9));
  EXPECT_EQ(bytes.substr(73 + 12, 12), std::string("DESCRIPTION\0", 12));
  // The 18 characters of the description are padded with 10 blanks to 28, then closed by a NUL.
  EXPECT_EQ(bytes.substr(73 + 24, 29), std::string("Tools of the trade          \0", 29));
  EXPECT_EQ(bytes.substr(130 + 12, 5), std::string("DATE\0", 5));
  // Thirteen blanks and a NUL are how a library without a password looks, even though -PASSWORD
  // was given to CREATE.
  EXPECT_EQ(bytes.substr(130 + 17, 14), std::string(13, ' ') + '\0');

  // No password was stored, so none is asked for.
  Transcript listed = RunOk({"-LIB=TEST.LIB", "-LIST=r.txt"});
  EXPECT_EQ(listed.err, kCompleted);
}

TEST_F(RunTest, CreateCutsALongDescriptionToItsField) {
  RunOk({"-CREATE=TEST.LIB", "-DESC=" + std::string(40, 'd')});
  std::string bytes = Read("TEST.LIB");
  ASSERT_EQ(bytes.size(), 165u);
  // Of the 40 characters given, 28 are kept and the NUL still fits in the 29-byte field.
  EXPECT_EQ(bytes.substr(73 + 24, 29), std::string(28, 'd') + '\0');
  // DATE still starting at 130 shows that the long text did not push the next block along.
  EXPECT_EQ(bytes.substr(130 + 12, 5), std::string("DATE\0", 5));
}

class CreateOverExisting : public PomrelFolder, public ::testing::WithParamInterface<Answer> {};

TEST_P(CreateOverExisting, AsksFirstAndKeepsTheFileUnlessAnsweredYes) {
  CreateLibrary("TEST.LIB");
  AddVersion("TEST.LIB", "main.c", "int main;\n");
  std::string before = Read("TEST.LIB");

  Transcript asked = Run({"-CREATE=TEST.LIB"}, GetParam().input);
  EXPECT_EQ(asked.out, kBanner + std::string(kCreateTest) + kOverwriteLibrary);
  EXPECT_EQ(asked.err, "");
  EXPECT_EQ(asked.status, 1);
  if (GetParam().overwrites) {
    // 165 bytes is the size of a library with no modules, so main.c is gone.
    EXPECT_EQ(Read("TEST.LIB").size(), 165u);
  } else {
    EXPECT_EQ(Read("TEST.LIB"), before);
  }
}

// Only y in either case overwrites. Another letter, or no input at all, counts as a refusal.
INSTANTIATE_TEST_SUITE_P(Answers, CreateOverExisting,
                         ::testing::Values(Answer{"y", true}, Answer{"Y", true}, Answer{"n", false},
                                           Answer{"x", false}, Answer{"", false}));

TEST_F(RunTest, OverwrittenLibraryIsOpenedAndItsPasswordExamined) {
  // The file that is overwritten had a password; the new one has none.
  ASSERT_EQ(LIBRARY::Create(PathOf("TEST.LIB").c_str(), "", "Secret"), Result::kOk);
  Transcript asked = Run({"-CREATE=TEST.LIB"}, "y");
  // No -PASSWORD was passed, so a complaint about the old password would show up here as extra
  // output.
  EXPECT_EQ(asked.out, kBanner + std::string(kCreateTest) + kOverwriteLibrary);
  EXPECT_EQ(asked.err, "");
  EXPECT_EQ(Read("TEST.LIB").substr(130 + 17, 14), std::string(13, ' ') + '\0');
}

TEST_F(RunTest, MissingLibraryIsReportedForEveryCommandButCreate) {
  Transcript missing = RunOk({"-LIB=none.lib", "-LIST=r.txt"});
  EXPECT_EQ(missing.out, kBanner + std::string("Library does not exist ... \n"));
  EXPECT_EQ(missing.err, "");
  // Neither the report nor the library may appear as a side effect of the failed open.
  EXPECT_FALSE(Exists("r.txt"));
  EXPECT_FALSE(Exists("none.lib"));
}

TEST_F(RunTest, LibraryAloneIsOpenedCheckedAndClosedWithoutAWord) {
  CreateLibrary("work.lib");
  std::string before = Read("work.lib");
  Transcript opened = RunOk({"-LIB=work.lib"});
  EXPECT_EQ(opened.out, kBanner);
  EXPECT_EQ(opened.err, "");
  EXPECT_EQ(Read("work.lib"), before);
}

struct NotALibraryCase {
  std::vector<std::string> arguments;
  std::string out_after_banner;
  std::string err;
};

// GoogleTest prints a failing case through this. The last argument names the command, so a case
// needs at least one argument; back() on an empty vector is undefined.
void PrintTo(const NotALibraryCase& c, std::ostream* os) { *os << c.arguments.back(); }

class NotALibrary : public PomrelFolder, public ::testing::WithParamInterface<NotALibraryCase> {};

TEST_P(NotALibrary, IsReportedAndLeftUntouched) {
  // Bytes 12 to 18 are not the signature.
  std::string junk = "This is a text file, not a library: " + std::string(100, 'x');
  // At 136 bytes the junk is longer than the 64-byte header, so it is the wrong signature that
  // gets it refused, not its length.
  Write("junk.lib", junk);
  // The file to add exists, so the -ADD case can fail only because of the library.
  Write("m.c", "data\n");
  Transcript shown = RunOk(GetParam().arguments);
  EXPECT_EQ(shown.out, kBanner + GetParam().out_after_banner);
  EXPECT_EQ(shown.err, GetParam().err);
  EXPECT_EQ(Read("junk.lib"), junk);
}

// The commands print their progress line before the library is refused, and only -ADD adds a
// status code. With no command the refusal is silent on both streams.
INSTANTIATE_TEST_SUITE_P(
    Commands, NotALibrary,
    ::testing::Values(
        NotALibraryCase{{"-LIB=junk.lib", "-ADD=m.c"},
                        "*** Add m.c to Library junk.lib \n*** Error *** Status code = [7]\n",
                        " junk.lib is not a Library ... \n"},
        NotALibraryCase{{"-LIB=junk.lib", "-EXTRACT=m.c"},
                        "*** Extract m.c from Library junk.lib \n",
                        " junk.lib is not a Library ... \n"},
        NotALibraryCase{{"-LIB=junk.lib", "-ADD_GROUP=tools"},
                        "*** Add group tools to Library junk.lib \n",
                        " junk.lib is not a Library ... \n"},
        NotALibraryCase{{"-LIB=junk.lib"}, "", ""}));

struct PasswordCase {
  const char* what;
  std::vector<std::string> password_arguments;
  std::string out_after_banner;
  std::string err;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.what; }

class PasswordRule : public PomrelFolder, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordRule, AppliesBeforeAnyCommand) {
  // A library whose password was given at creation, as the desktop program can.
  ASSERT_EQ(LIBRARY::Create(PathOf("locked.lib").c_str(), "Private", "Secret"), Result::kOk);
  std::string before = Read("locked.lib");
  std::vector<std::string> arguments{"-LIB=locked.lib", "-LIST=r.txt"};
  // The password goes after -LIST, so the result cannot depend on its coming before the command.
  arguments.insert(arguments.end(), GetParam().password_arguments.begin(),
                   GetParam().password_arguments.end());
  Transcript shown = RunOk(arguments);
  EXPECT_EQ(shown.out, kBanner + GetParam().out_after_banner) << GetParam().what;
  EXPECT_EQ(shown.err, GetParam().err) << GetParam().what;
  EXPECT_EQ(Read("locked.lib"), before);
}

// The progress line of -LIST appears only for the exact password, which shows that a refusal comes
// before the command starts. An empty password counts as given, hence "Bad password" and not "A
// password is required".
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordRule,
    ::testing::Values(
        PasswordCase{"no password given", {}, "A password is required ... \n", ""},
        PasswordCase{"letter case differs", {"-PASSWORD=secret"}, "Bad password ... \n", ""},
        PasswordCase{
            "trailing blank is not trimmed", {"-PASSWORD=Secret "}, "Bad password ... \n", ""},
        PasswordCase{"empty password", {"-PASSWORD=", ""}, "Bad password ... \n", ""},
        PasswordCase{"exact password",
                     {"-PASSWORD=Secret"},
                     "*** List modules in Library locked.lib \n",
                     kCompleted}));

// Reaching the completion line shows that a password is not compared when the library stores none.
TEST_F(RunTest, PasswordIsIgnoredForALibraryWithoutOne) {
  CreateLibrary("work.lib");
  Transcript listed = RunOk({"-LIB=work.lib", "-LIST=r.txt", "-PASSWORD=whatever"});
  EXPECT_EQ(listed.err, kCompleted);
}

TEST_F(RunTest, FatalConditionOfTheEngineIsReportedAsFatalError) {
  // The library cannot be created in a folder that does not exist.
  Transcript failed = Run({"-CREATE=no/such/folder/x.lib"});
  EXPECT_EQ(failed.out, kBanner + std::string("*** Create a new Library no/such/folder/x.lib \n"));
  // The progress line is already on stdout when the create fails; only this line on stderr marks
  // the failure.
  EXPECT_EQ(failed.err, "Fatal Error\n");
  EXPECT_EQ(failed.status, 1);
}

TEST_F(RunTest, OutputAndErrorLinesKeepTheirOrderInOneStream) {
  CreateLibrary("work.lib");
  Write("main.c", "x");
  ChildOptions one_stream = CommandLineRun(folder());
  // Captured apart, the two streams cannot show which line came first. Sharing one stream, a
  // progress line held in a buffer until exit would land after the completion line and fail the
  // comparison.
  one_stream.err_into_out = true;
  std::string merged = RunProgram({POMREL_BINARY, "-LIB=work.lib", "-ADD=main.c"}, one_stream).out;
  EXPECT_EQ(merged, kBanner + std::string("*** Add main.c to Library work.lib \n") + kCompleted);
}

}  // namespace
