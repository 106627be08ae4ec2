// pomutil's conventions and its reading subcommands: help, version, exit statuses, messages,
// ls (text and JSON), passwords, cat and diff.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/library.h"
#include "tests/pomutil/pomutil_fixture.h"

namespace {

// Runs the pomutil program on libraries made for the occasion and compares exit status, standard
// output and standard error, mostly as whole texts. A test typically builds its library through
// the engine (MakeWorkLibrary, LIBRARY::Create, AddVersion), may change its bytes with Patch, and
// reads the outcome from a Transcript. Three statuses run through the expectations: 0 for success
// or no difference, 1 for texts that differ or stored data that are damaged, 2 for a request that
// could not be carried out. The diff tests take the system's own diff and patch as reference
// instead of stored results.
class PomutilCommands : public PomutilFolder {};

TEST_F(PomutilCommands, HelpAndVersionGoToStandardOutputWithStatusZero) {
  Transcript help = Pomutil({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"ls", "cat", "diff", "verify", "salvage", "export-git"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
  Transcript ls_help = Pomutil({"ls", "--help"});
  EXPECT_EQ(ls_help.status, 0);
  EXPECT_NE(ls_help.out.find("--json"), std::string::npos);
  Transcript salvage_help = Pomutil({"salvage", "--help"});
  EXPECT_NE(salvage_help.out.find("--keep-bad-checksums"), std::string::npos);
  Transcript version = Pomutil({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, so raising the version string in pomutil means changing it here
  // too.
  EXPECT_EQ(version.out, "pomutil 1.2\n");
}

TEST_F(PomutilCommands, UsageErrorsEndWithStatusTwoAndAMessageOnStandardError) {
  // Errors found while the arguments are parsed end with this pointer to the help. Two cases below
  // do without it: the unknown subcommand, whose message already lists the choices, and --password
  // as the last argument with no value behind it.
  const std::string more = "\nRun pomutil --help for more information.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The test makes no work.lib, yet the cases that name it expect a complaint about the arguments
  // and not about the file. The arguments must therefore be judged before the library is opened.
  for (const Case& c : std::vector<Case>{
           {{}, "pomutil: A subcommand is required" + more},
           {{"frobnicate", "work.lib"},
            "pomutil: frobnicate is not a subcommand; the subcommands are ls, cat, diff, verify, "
            "salvage, export-git, add, join-group, extract, max-versions, mount, unmount\n"},
           {{"ls"}, "pomutil: LIB is required" + more},
           {{"cat", "work.lib"}, "pomutil: MEMBER is required" + more},
           {{"cat", "work.lib", "A", "--version", "0"},
            "pomutil: --version: 0 is not a version number (1 to 2147483647)" + more},
           {{"diff", "work.lib", "A", "--to", "x1"},
            "pomutil: --to: x1 is not a version number (1 to 2147483647)" + more},
           {{"diff", "work.lib", "A", "--to", "1", "--file", "x"},
            "pomutil: --to excludes --file" + more},
           {{"ls", "work.lib", "--password"}, "pomutil: --password needs a value\n"}}) {
    Transcript run = Pomutil(c.arguments);
    EXPECT_EQ(run.status, 2) << testing::PrintToString(c.arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

TEST_F(PomutilCommands, FileErrorsNameTheFile) {
  // The text is 78 bytes long, more than the 64 of a header, so it has to be refused for what it
  // holds and not for being too short.
  Write("plain.txt",
        "this is no library, and it is long enough to hold a header of sixty-four bytes");
  std::filesystem::create_directory(PathOf("folder.lib"));
  struct Case {
    const char* file;
    const char* message;
  };
  for (Case c : {Case{"missing.lib", "pomutil: missing.lib: no such file\n"},
                 Case{"folder.lib", "pomutil: folder.lib: not a regular file\n"},
                 Case{"plain.txt",
                      "pomutil: plain.txt: not a library, or damaged (pomutil verify names the "
                      "damage)\n"}}) {
    for (const char* command : {"ls", "cat", "diff", "export-git"}) {
      std::vector<std::string> arguments{command, c.file};
      // cat and diff need a member and export-git a target. Without these extra arguments the run
      // would stop at a usage error, also with status 2, and would not reach the file error that
      // is meant here.
      if (std::string(command) == "cat" || std::string(command) == "diff") arguments.push_back("A");
      if (std::string(command) == "export-git") arguments.push_back("repo");
      Transcript run = Pomutil(arguments);
      EXPECT_EQ(run.status, 2) << command << " " << c.file;
      EXPECT_EQ(run.err, c.message) << command;
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(PomutilCommands, FileErrorsSayTheReasonTheSystemGives) {
  MakeWorkLibrary("work.lib");
  Transcript folder_as_file = Pomutil({"diff", "work.lib", "UTIL.C", "--file", folder()});
  EXPECT_EQ(folder_as_file.status, 2);
  EXPECT_EQ(folder_as_file.err, "pomutil: " + folder() + ": cannot be read: Is a directory\n");
  if (geteuid() != 0) return;  // the rest needs root's runuser, and a user it does not run as
  // The file is readable by its owner alone, while the folder lets others pass through it. The
  // refusal then concerns the library file itself and not the way to it.
  std::filesystem::permissions(PathOf("work.lib"), std::filesystem::perms::owner_read);
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_all |
                                             std::filesystem::perms::others_exec);
  Transcript refused = RunProgram(
      {"/usr/sbin/runuser", "-u", "nobody", "--", POMUTIL_BINARY, "ls", PathOf("work.lib")},
      CommandLineRun("/"));
  // Messages of pomutil begin with its name. If the name is absent, the failure came from runuser,
  // which says nothing about pomutil, so the test is skipped and not failed.
  if (refused.err.find("pomutil") == std::string::npos) GTEST_SKIP() << refused.err;
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "pomutil: " + PathOf("work.lib") + ": cannot be read: Permission denied\n");
}

// Every subcommand that writes to standard output, with the device full or the reader gone.
TEST_F(PomutilCommands, AWriteErrorOnStandardOutputIsReportedWithStatusTwo) {
  MakeWorkLibrary("work.lib");
  // Each list is taken by value because the path of the program is put in front of it below.
  // HELLO.C serves for diff because it has two versions: without --to, a version is compared with
  // the one before it.
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {"cat", "work.lib", "UTIL.C"},
           {"ls", "work.lib"},
           {"ls", "work.lib", "--json"},
           {"verify", "work.lib"},
           {"diff", "work.lib", "HELLO.C"}}) {
    arguments.insert(arguments.begin(), POMUTIL_BINARY);
    ChildOptions options = CommandLineRun(folder());
    // Writes to /dev/full fail with ENOSPC. With buffered output such a failure may show only when
    // the buffer is flushed at the end, so a program has to check that flush as well. Status 2
    // must also win over the usual result: diff of HELLO.C would otherwise end with 1 and verify
    // with 0.
    options.out_file = "/dev/full";
    Transcript run = RunProgram(arguments, options);
    EXPECT_EQ(run.status, 2) << testing::PrintToString(arguments);
    EXPECT_EQ(run.err, "pomutil: write error: No space left on device\n");
  }
  // A reader that stops early, with SIGPIPE ignored as some shells and services leave it.
  AddVersion("work.lib", "big.txt", std::string(1 << 20, 'x') + "\n");
  // An ignored signal stays ignored in the programs a shell starts, so the write returns EPIPE
  // where the signal would have killed pomutil. PIPESTATUS[0] is the status of pomutil; the plain
  // status of a pipeline is that of its last command, here head.
  Transcript pipe = Tool("bash", {"-c", "trap '' PIPE; " POMUTIL_BINARY
                                        " cat work.lib BIG.TXT | head -c 1 >/dev/null;"
                                        " echo \"status ${PIPESTATUS[0]}\""});
  EXPECT_EQ(pipe.out, "status 2\n");
  EXPECT_EQ(pipe.err, "pomutil: write error: Broken pipe\n");
}

TEST_F(PomutilCommands, LsListsMembersVersionsGroupsAndClasses) {
  MakeWorkLibrary("work.lib");
  Transcript run = Pomutil({"ls", "work.lib"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = LinesOf(run.out);
  // Stops the test here when the output is too short, since lines[0] and lines[2] are indexed
  // next.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Library work.lib: My tools");
  EXPECT_EQ(lines[2], "Limits: 3 active versions per member, 2 groups and 2 classes per member");
  // These are whole lines. The figure in parentheses is the number of the group or class and not a
  // count: SOURCES is shown with 1 although it has two members. BOTH has no description, which
  // leaves its line ending in a space.
  for (const char* expected :
       {"  HELLO.C, last version 2, groups SOURCES", "  NOTES.TXT, last version 1, groups DOCS",
        "  SOURCES (1): C sources", "    UTIL.C", "  BOTH (2): ", "    HELLO.C version 2"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  // The time of adding differs from run to run, so the comparison stops right before it. The check
  // that follows takes up the line of version 1 again behind that time, at its description N/A.
  EXPECT_NE(run.out.find("    version 2  29 bytes  file 2025-06-15T12:30:00  added "),
            std::string::npos);
  EXPECT_NE(run.out.find("N/A  classes RELEASE1 BOTH\n"), std::string::npos);
}

TEST_F(PomutilCommands, LsJsonIsOneDocumentWithTheDocumentedShape) {
  MakeWorkLibrary("work.lib");
  Transcript run = Pomutil({"ls", "work.lib", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // parse throws if anything follows the first JSON value, so getting past this line shows that
  // the output is a single document. Since doc is not const, an absent key reads as null and fails
  // its comparison.
  nlohmann::json doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["library"], "work.lib");
  EXPECT_EQ(doc["description"], "My tools");
  EXPECT_EQ(doc["has_password"], false);
  EXPECT_EQ(doc["format_version"], "1.0");
  EXPECT_EQ(doc["limits"]["max_active_versions"], 3);
  EXPECT_EQ(doc["limits"]["max_groups_per_member"], 2);
  EXPECT_EQ(doc["highest_group_number"], 2);
  EXPECT_EQ(doc["highest_class_number"], 2);
  ASSERT_EQ(doc["members"].size(), 3u);
  // Members are not sorted by name: UTIL.C comes second, ahead of NOTES.TXT. The indexes used here
  // and in the damage tests rely on that order.
  const nlohmann::json& hello = doc["members"][0];
  EXPECT_EQ(hello["name"], "HELLO.C");
  EXPECT_EQ(hello["last_version"], 2);
  EXPECT_EQ(hello["groups"], nlohmann::json::array({"SOURCES"}));
  ASSERT_EQ(hello["versions"].size(), 2u);
  EXPECT_EQ(hello["versions"][0]["version"], 1);
  EXPECT_EQ(hello["versions"][0]["length"], 29);
  EXPECT_EQ(hello["versions"][0]["file_time"], "2025-06-15T12:30:00");
  EXPECT_EQ(hello["versions"][0]["description"], "N/A");
  EXPECT_EQ(hello["versions"][0]["classes"], nlohmann::json::array({"RELEASE1", "BOTH"}));
  EXPECT_EQ(hello["versions"][1]["classes"], nlohmann::json::array({"BOTH"}));
  // The time of adding carries the Z of UTC, whereas file_time above is expected without any zone.
  EXPECT_EQ(std::string(hello["versions"][0]["added"]).back(), 'Z');
  EXPECT_EQ(doc["members"][1]["name"], "UTIL.C");
  // Nine lines of 7 bytes and 31 of 8 make 63 + 248 = 311 bytes, the same length as Numbered(1,
  // 40) gives further down.
  EXPECT_EQ(doc["members"][1]["versions"][0]["length"], 9 * 7 + 31 * 8);
  ASSERT_EQ(doc["groups"].size(), 2u);
  EXPECT_EQ(doc["groups"][0]["name"], "SOURCES");
  EXPECT_EQ(doc["groups"][0]["number"], 1);
  EXPECT_EQ(doc["groups"][0]["description"], "C sources");
  EXPECT_EQ(doc["groups"][0]["members"], nlohmann::json::array({"HELLO.C", "UTIL.C"}));
  ASSERT_EQ(doc["classes"].size(), 2u);
  EXPECT_EQ(doc["classes"][0]["name"], "RELEASE1");
  EXPECT_EQ(doc["classes"][0]["description"], "First release");
  // Whole arrays are compared, so the order of the entries counts, and a further key in one of
  // them would fail the test as well.
  EXPECT_EQ(doc["classes"][0]["versions"],
            nlohmann::json::parse(R"([{"member":"HELLO.C","version":1},
                                      {"member":"UTIL.C","version":1}])"));
}

TEST_F(PomutilCommands, APasswordComesFromTheOptionOrTheVariableAndIsNeverPromptedForFromAPipe) {
  MakeWorkLibrary("secret.lib", "Sesame");
  // The right password waits on standard input, and the run must still be refused. This shows that
  // input which is not a terminal is not taken for an answer.
  Transcript refused = Pomutil({"ls", "secret.lib"}, "Sesame\n");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "pomutil: secret.lib: the library has a password: give it with --password or "
            "POMREL_PASSWORD\n");
  // The lower-case spelling is refused, so case counts in passwords, while member names are found
  // in either case. The option also stands before the subcommand here and behind it in the next
  // run; both places must work.
  Transcript wrong = Pomutil({"--password", "sesame", "cat", "secret.lib", "HELLO.C"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "pomutil: secret.lib: wrong password\n");
  EXPECT_EQ(wrong.out, "");
  Transcript given = Pomutil({"cat", "secret.lib", "HELLO.C", "--password", "Sesame"});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, "int main(void) { return 1; }\n");
  Transcript variable =
      Tool("env", {"POMREL_PASSWORD=Sesame", POMUTIL_BINARY, "ls", "secret.lib", "--json"});
  EXPECT_EQ(variable.status, 0) << variable.err;
  EXPECT_EQ(nlohmann::json::parse(variable.out)["has_password"], true);
  // Without its password a library is refused with status 2. Status 1 would claim that verify had
  // looked inside and found damage.
  Transcript verify = Pomutil({"verify", "secret.lib"});
  EXPECT_EQ(verify.status, 2);
  // An empty password is a value of its own: the subcommand after it stays one.
  MakeWorkLibrary("open.lib");
  Transcript empty = Pomutil({"--password=", "ls", "open.lib"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  // An empty password that was given is a wrong one. The message must differ from that of the
  // first run, where no password was given at all.
  Transcript empty_refused = Pomutil({"--password=", "ls", "secret.lib"});
  EXPECT_EQ(empty_refused.err, "pomutil: secret.lib: wrong password\n");
}

TEST_F(PomutilCommands, OnATerminalThePasswordIsAskedFor) {
  MakeWorkLibrary("secret.lib", "Sesame");
  // script runs pomutil on a pseudo-terminal and types our input into it.
  Transcript run =
      RunProgram({"/usr/bin/script", "-qec", POMUTIL_BINARY " ls secret.lib", "/dev/null"},
                 CommandLineRun(folder(), "Sesame\n"));
  // The -e option makes script end with the status of the command it ran, so this is pomutil's
  // own. A pseudo-terminal joins both output streams, which is why the prompt is looked for in
  // run.out.
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Password for secret.lib: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Library secret.lib: My tools"), std::string::npos) << run.out;
}

TEST_F(PomutilCommands, CatWritesTheChosenVersionByteForByte) {
  std::vector<StoredVersion> stored = MakeWorkLibrary("work.lib");
  for (const StoredVersion& v : stored) {
    Transcript run = Pomutil({"cat", "work.lib", v.member, "--version", std::to_string(v.number)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, v.bytes) << v.member << " " << v.number;
    EXPECT_EQ(run.err, "");
  }
  // The name is given in lower case and without --version: it must find HELLO.C and take the
  // highest number, version 2, which is stored[1].
  EXPECT_EQ(Pomutil({"cat", "work.lib", "hello.c"}).out, stored[1].bytes);  // the newest
  Transcript no_member = Pomutil({"cat", "work.lib", "MAIN.C"});
  EXPECT_EQ(no_member.status, 2);
  EXPECT_EQ(no_member.err, "pomutil: work.lib: no member MAIN.C\n");
  Transcript no_version = Pomutil({"cat", "work.lib", "HELLO.C", "--version", "3"});
  EXPECT_EQ(no_version.status, 2);
  EXPECT_EQ(no_version.err, "pomutil: work.lib: no version 3 of HELLO.C\n");
}

TEST_F(PomutilCommands, CatOfADamagedVersionStillWritesItsBytesAndEndsWithStatusOne) {
  std::vector<StoredVersion> stored = MakeWorkLibrary("work.lib");
  // The data of this version begin 119 bytes after the start of its record, and byte 4 of "int
  // main" is the m. The patch turns it into "int Xain" and leaves the stored checksum as it was.
  Patch("work.lib", stored[0].offset + 119 + 4, "X");
  Transcript run = Pomutil({"cat", "work.lib", "HELLO.C", "--version", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "int Xain(void) { return 0; }\n");
  EXPECT_EQ(run.err,
            "pomutil: work.lib: version 1 of HELLO.C does not match its checksum: the stored data "
            "are damaged\n");
}

TEST_F(PomutilCommands, CatOfAVersionOfManyBlocksWritesItWholeAndChecksEveryByte) {
  MakeWorkLibrary("work.lib");
  std::string big;
  // Letters repeat every 23 bytes and line ends every 61, so the pattern repeats only after 23 *
  // 61 = 1403 bytes. That number is odd and divides no block size that is a power of two, so a
  // block written twice, left out or exchanged changes the output. The odd length of 300001 leaves
  // a last block that is not full.
  for (int i = 0; i < 300001; ++i) big += static_cast<char>(i % 61 == 60 ? '\n' : 'a' + i % 23);
  AddVersion("work.lib", "big.dat", big);
  // If the text is not found, npos becomes -1 in the cast and the assertion below stops the test
  // before anything is patched at a wrong place.
  const std::int64_t data = static_cast<std::int64_t>(Read("work.lib").find(big));
  ASSERT_GT(data, 0);
  Transcript sound = Pomutil({"cat", "work.lib", "BIG.DAT"});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out, big);
  EXPECT_EQ(sound.err, "");
  // Damage in the first block and in the last is found alike; the bytes are written as stored.
  for (std::size_t at : {std::size_t{0}, big.size() - 1}) {
    SCOPED_TRACE(at);
    std::string damaged = big;
    // The text holds only the letters a to w and line ends, so a Z differs from whatever byte it
    // replaces, and the sum over the bytes changes.
    damaged[at] = 'Z';
    Patch("work.lib", data + static_cast<std::int64_t>(at), "Z");
    Transcript run = Pomutil({"cat", "work.lib", "BIG.DAT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, damaged);
    EXPECT_EQ(run.err,
              "pomutil: work.lib: version 1 of BIG.DAT does not match its checksum: the stored "
              "data are damaged\n");
    // Puts the byte back, so that the second round has one damaged byte, the last, and does not
    // pass on account of the first.
    Patch("work.lib", data + static_cast<std::int64_t>(at), big.substr(at, 1));
  }
}

// Each case: two texts stored as versions 1 and 2 of one member, and the same texts on disk for
// diff -u.
struct TextPair {
  const char* name;
  std::string old_text, new_text;
};

std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

std::vector<TextPair> TextPairs() {
  std::string forty = Numbered(1, 40);
  std::string two_changes = forty;
  two_changes.replace(two_changes.find("line 3\n"), 7, "line three\n");
  two_changes.replace(two_changes.find("line 30\n"), 8, "");
  std::string near_changes = forty;
  near_changes.replace(near_changes.find("line 10\n"), 8, "line ten\n");
  near_changes.replace(near_changes.find("line 16\n"), 8, "line sixteen\n");
  return {
      {"one line changed", "a\nb\nc\n", "a\nB\nc\n"},
      {"two distant changes make two hunks", forty, two_changes},
      {"changes six lines apart share a hunk", forty, near_changes},
      {"lines added at the end", Numbered(1, 5), Numbered(1, 8)},
      {"from an empty text", "", "x\ny\n"},
      {"to an empty text", "x\ny\n", ""},
      {"a line end taken away", "a\nb\n", "a\nb"},
      {"a last line without a line end changed", "a\nb", "a\nc"},
  };
}

TEST_F(PomutilCommands, DiffBetweenVersionsIsWhatDiffUWrites) {
  for (const TextPair& pair : TextPairs()) {
    std::string library = "diff.lib";
    // The name is the same in each round, so Create has to start afresh over the library of the
    // round before. Otherwise the two texts added next would not be versions 1 and 2.
    ASSERT_EQ(LIBRARY::Create(PathOf(library).c_str(), nullptr, nullptr), Result::kOk);
    AddVersion(library, "text.c", pair.old_text);
    AddVersion(library, "text.c", pair.new_text);
    Write("old.c", pair.old_text);
    Write("new.c", pair.new_text);
    // Labels stand in for the file names and times that diff would put into its two head lines, so
    // that the outputs can be compared byte for byte.
    Transcript expected = Tool("diff", {"-u", "--label", "TEXT.C version 1", "--label",
                                        "TEXT.C version 2", "old.c", "new.c"});
    // diff ends with 1 when the files differ and with 2 on trouble. Anything else than 1 means
    // that the reference itself is of no use, so the test stops.
    ASSERT_EQ(expected.status, 1) << pair.name;
    Transcript between = Pomutil({"diff", library, "TEXT.C", "--version", "1", "--to", "2"});
    EXPECT_EQ(between.status, 1) << pair.name << between.err;
    EXPECT_EQ(between.out, expected.out) << pair.name;
    // Without --to, a version is compared with the one before it.
    EXPECT_EQ(Pomutil({"diff", library, "TEXT.C"}).out, expected.out) << pair.name;

    // With --file the second head line carries the name of the file as given, without a version.
    Transcript to_file = Pomutil({"diff", library, "TEXT.C", "--version", "1", "--file", "new.c"});
    Transcript expected_file =
        Tool("diff", {"-u", "--label", "TEXT.C version 1", "--label", "new.c", "old.c", "new.c"});
    EXPECT_EQ(to_file.status, 1) << pair.name;
    EXPECT_EQ(to_file.out, expected_file.out) << pair.name;
  }
}

TEST_F(PomutilCommands, DiffOfEqualTextsIsEmptyAndBinaryTextsDifferAsDiffSaysSo) {
  ASSERT_EQ(LIBRARY::Create(PathOf("bin.lib").c_str(), nullptr, nullptr), Result::kOk);
  // The length is passed because a plain C string would end at the zero byte and store only the a.
  // The zero byte is what makes both texts binary.
  AddVersion("bin.lib", "data.bin", std::string("a\0b\n", 4));
  AddVersion("bin.lib", "data.bin", std::string("a\0c\n", 4));
  Write("same.bin", std::string("a\0c\n", 4));
  Transcript equal = Pomutil({"diff", "bin.lib", "DATA.BIN", "--file", "same.bin"});
  EXPECT_EQ(equal.status, 0) << equal.err;
  EXPECT_EQ(equal.out, "");
  Transcript binary = Pomutil({"diff", "bin.lib", "DATA.BIN"});
  EXPECT_EQ(binary.status, 1);
  EXPECT_EQ(binary.out, "Binary files DATA.BIN version 1 and DATA.BIN version 2 differ\n");
  // Version 1 has no version before it to be compared with. That is a request which cannot be
  // carried out, hence status 2 and not the 1 of differing texts.
  Transcript first = Pomutil({"diff", "bin.lib", "DATA.BIN", "--version", "1"});
  EXPECT_EQ(first.status, 2);
  EXPECT_EQ(first.err, "pomutil: bin.lib: no version of DATA.BIN before 1: give --to or --file\n");
  Transcript no_file = Pomutil({"diff", "bin.lib", "DATA.BIN", "--file", "nothere.c"});
  EXPECT_EQ(no_file.status, 2);
  EXPECT_EQ(no_file.err, "pomutil: nothere.c: cannot be read: No such file or directory\n");
}

}  // namespace

namespace {

TEST_F(PomutilCommands, NamesWithControlCharactersAreShownEscaped) {
  ASSERT_EQ(LIBRARY::Create(PathOf("odd.lib").c_str(), "Odd", nullptr), Result::kOk);
  // The name holds an escape character that a terminal would act on. The library stores names in
  // upper case, so the j comes back as J. In octal, escape (27) is 033 and a line end (10) is 012,
  // which is how the expected texts show them.
  AddVersion("odd.lib", "e\x1b[2j.c", "one\n");
  AddVersion("odd.lib", "e\x1b[2j.c", "two\n");
  AddVersion("odd.lib", "new\nline.c", "x\n");
  Transcript ls = Pomutil({"ls", "odd.lib"});
  EXPECT_EQ(ls.status, 0) << ls.err;
  EXPECT_EQ(ls.out.find('\x1b'), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("  \"E\\033[2J.C\", last version 2\n"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("  \"NEW\\012LINE.C\", last version 1\n"), std::string::npos) << ls.out;
  Transcript diff = Pomutil({"diff", "odd.lib", "E\x1b[2J.C"});
  // The quotes enclose the whole label with its version and not the name alone.
  EXPECT_EQ(LinesOf(diff.out)[0], "--- \"E\\033[2J.C version 1\"");
  EXPECT_EQ(LinesOf(diff.out)[1], "+++ \"E\\033[2J.C version 2\"");
  Transcript missing = Pomutil({"cat", "odd.lib", "NO\nSUCH"});
  EXPECT_EQ(missing.err, "pomutil: odd.lib: no member \"NO\\012SUCH\"\n");
}

// Texts that differ in many small ways: each diff, applied by patch, gives the new text.
TEST_F(PomutilCommands, EveryDiffAppliesWithPatch) {
  // A fixed start value makes all 40 pairs the same on each run, so a failing pair can be found
  // again by its number. Arithmetic on unsigned numbers wraps at 2^32, which the generator relies
  // on.
  std::uint32_t seed = 7;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the upper 16 are used. The
    // result lies between 0 and below - 1, and below must not be zero.
    return (seed >> 16) % below;
  };
  for (int pair = 0; pair < 40; ++pair) {
    std::vector<std::string> old_lines, new_lines;
    // Up to 39 lines of only five different letters give many equal lines, so the same change can
    // be matched in several ways. That is where a diff is hardest to get right.
    for (std::uint32_t i = 0, n = next(40); i < n; ++i) old_lines.push_back({char('a' + next(5))});
    new_lines = old_lines;
    for (std::uint32_t edit = 0, n = 1 + next(8); edit < n; ++edit) {
      // The position may be one past the last line, where inserting appends. Nothing can be erased
      // there, so the condition below turns such a case into an insertion, as it does with an
      // empty text.
      std::size_t at = next(static_cast<std::uint32_t>(new_lines.size() + 1));
      if (next(2) == 0 && at < new_lines.size()) {
        new_lines.erase(new_lines.begin() + static_cast<long>(at));
      } else {
        new_lines.insert(new_lines.begin() + static_cast<long>(at), {char('a' + next(6))});
      }
    }
    std::string old_text, new_text;
    for (const std::string& line : old_lines) old_text += line + "\n";
    for (const std::string& line : new_lines) new_text += line + "\n";
    // In eight of the 40 pairs, numbers 0, 5 and so on up to 35, the old text ends without a line
    // end, so the diff has to carry the mark for that.
    if (pair % 5 == 0) old_text += "no line end";
    std::filesystem::remove(PathOf("p.lib"));
    ASSERT_EQ(LIBRARY::Create(PathOf("p.lib").c_str(), nullptr, nullptr), Result::kOk);
    AddVersion("p.lib", "text.c", old_text);
    Write("new.c", new_text);
    Transcript diff = Pomutil({"diff", "p.lib", "TEXT.C", "--file", "new.c"});
    // Edits can cancel each other out, for instance a line inserted and then erased, so equal
    // texts with status 0 are a valid outcome.
    ASSERT_EQ(diff.status, old_text == new_text ? 0 : 1);
    Write("patched.c", old_text);
    Write("change.diff", diff.out);
    EXPECT_EQ(Tool("patch", {"--quiet", "patched.c", "change.diff"}).status, 0) << diff.out;
    EXPECT_EQ(Read("patched.c"), new_text) << "pair " << pair << "\n" << diff.out;
  }
}

TEST_F(PomutilCommands, DiffOfManyChangedLinesTakesLinearTime) {
  std::string old_text, new_text;
  for (int i = 0; i < 60000; ++i) {
    old_text += "line " + std::to_string(i) + " as it was\n";
    // Each second line changes, which makes 30000 separate changes with one equal line between
    // neighbours. A method whose work grows with lines times differences would need far too many
    // steps.
    new_text += i % 2 == 0 ? "line " + std::to_string(i) + " as it was\n"
                           : "line " + std::to_string(i) + " as it is\n";
  }
  ASSERT_EQ(LIBRARY::Create(PathOf("big.lib").c_str(), nullptr, nullptr), Result::kOk);
  AddVersion("big.lib", "text.c", old_text);
  AddVersion("big.lib", "text.c", new_text);
  Write("old.c", old_text);
  Write("new.c", new_text);
  // The run's five-second limit holds it to linear time; the output is diff's own.
  Transcript mine = Pomutil({"diff", "big.lib", "TEXT.C"});
  ASSERT_EQ(mine.status, 1) << mine.err;
  Transcript expected = Tool("diff", {"-u", "--label", "TEXT.C version 1", "--label",
                                      "TEXT.C version 2", "old.c", "new.c"});
  // EXPECT_EQ would print both texts on a mismatch, tens of thousands of lines each; comparing
  // first keeps the report short.
  EXPECT_TRUE(mine.out == expected.out);
}

}  // namespace
