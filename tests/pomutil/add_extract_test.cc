// pomutil add, extract and max-versions: many files in one change, all of them or none, whatever
// stops the add (a file that cannot be read, a full disk, a kill at any system call that changes
// a file); the bytes the same as pomrel's adds one by one; many members written at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/library.h"
#include "tests/pomutil/pomutil_fixture.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Runs the pomutil program on a small work library and checks the file it leaves behind. The
// fixture keeps the library's original bytes, and StateNow sorts the current file into before,
// after or neither, so the tests of failures can demand all or nothing. Adds are stopped by bad
// arguments, by a file size limit and by a kill at successive system calls, with the original
// bytes written back between runs. Other tests compare the result with pomrel's and check groups,
// the version limit and extraction.
constexpr const char* kStrace = "/usr/bin/strace";

// The sources the tests add: a third version of HELLO.C, two new members.
const std::vector<std::pair<std::string, std::string>> kSources = {
    {"src/hello.c", "int main(void) { return 3; }\n"},
    {"src/new1.c", std::string(70000, 'n')},  // longer than one copy buffer
    {"src/new2.c", "two\n"},
};

// Each test starts with a fresh work.lib and the three sources in src. Tests that run several adds
// write before_ back themselves.
class PomutilAdd : public PomutilFolder {
 protected:
  void SetUp() override {
    MakeWorkLibrary("work.lib");
    fs::create_directory(PathOf("src"));
    for (const auto& [name, bytes] : kSources) Write(name, bytes);
    // Taken before a program has touched the library; StateNow compares with these exact bytes.
    before_ = Read("work.lib");
  }

  std::vector<std::string> AddArguments() const {
    std::vector<std::string> arguments = {"add", "work.lib", "--group", "NEWGROUP"};
    for (const auto& source : kSources) arguments.push_back(source.first);
    return arguments;
  }

  // The library as it stands: whole before the add, or with every source added and grouped.
  enum class State { kBefore, kAfter, kNeither };
  // Unchanged bytes count as before. Otherwise the library must load, have the group NEWGROUP,
  // return each source's bytes under its member name and hold no entries beyond those expected; a
  // miss in one of these makes it kNeither.
  State StateNow() {
    if (Read("work.lib") == before_) return State::kBefore;
    LIBRARY library(PathOf("work.lib").c_str(), "rb");
    if (!library.IsLoaded()) return State::kNeither;
    LIBGROUP* group = nullptr;
    if (library.Find(std::string_view("NEWGROUP"), nullptr, kTypeGroup, &group) != Result::kOk) {
      return State::kNeither;
    }
    for (const auto& [name, bytes] : kSources) {
      // The lookup uses the lower-case file name although the member is stored as HELLO.C, so it
      // also relies on Find ignoring case.
      std::string member = fs::path(name).filename().string();
      LIBFILE* version = nullptr;
      if (library.Find(std::string_view(member), nullptr, kTypeFile, &version) != Result::kOk) {
        return State::kNeither;
      }
      std::string stored;
      library.ReadVersionData(*version, [&](const char* data, s32 count) {
        stored.append(data, static_cast<std::size_t>(count));
      });
      if (stored != bytes) return State::kNeither;
    }
    // Four active versions exist before the add and each source brings one, the new version of
    // HELLO.C included, so 7 in all. Another number means that something was lost or added twice.
    return library.CountEntries(kTypeFile, EntryState::kActive) == 4 + 3 ? State::kAfter
                                                                         : State::kNeither;
  }

  std::string before_;
};

TEST_F(PomutilAdd, AddsEveryFileInOneChangeAndPutsTheMembersInTheGroup) {
  Transcript add = Pomutil(AddArguments());
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.err, "");
  EXPECT_EQ(StateNow(), State::kAfter);
  EXPECT_FALSE(Exists("work.lib-journal"));
  // Members already in the group are not put in it twice; names also come from standard input.
  Write("src/new3.c", "three\n");
  // The empty line at the end of the input is passed over and not taken for a file name.
  Transcript again =
      Pomutil({"add", "work.lib", "--group", "NEWGROUP", "--from-file", "-"}, "src/new3.c\n\n");
  ASSERT_EQ(again.status, 0) << again.err;
  fs::create_directory(PathOf("out"));
  Transcript extract = Pomutil({"extract", "work.lib", "--group", "NEWGROUP", "--into", "out"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(PathOf("out"))) {
    written.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"HELLO.C", "NEW1.C", "NEW2.C", "NEW3.C"}));
  EXPECT_EQ(Read("out/NEW1.C"), kSources[1].second);
}

TEST_F(PomutilAdd, StoresTheSameBytesAsPomrelAddingTheFilesOneByOne) {
  // Added without a group, as pomrel's -ADD below names none; a group would make the files differ.
  ASSERT_EQ(Pomutil({"add", "work.lib", "src/hello.c", "src/new1.c", "src/new2.c"}).status, 0);
  std::string together = Read("work.lib");
  Write("work.lib", before_);
  for (const auto& source : kSources) RunOk({"-LIB=work.lib", "-ADD=" + source.first});
  std::string one_by_one = Read("work.lib");
  // The masking below writes at fixed offsets in both strings, which makes sense only if they are
  // equally long.
  ASSERT_EQ(together.size(), one_by_one.size());
  // The clock's fields differ from run to run: the header's change time, each added time.
  auto without_times = [this](std::string bytes) {
    bytes.replace(60, 4, 4, '\0');
    LIBRARY library(PathOf("work.lib").c_str(), "rb");
    library.ForEachActive(kTypeFile, [&](LIBENTRY* entry) {
      // The four bytes of the added time start 12 + 103 = 115 bytes after the entry's offset, so
      // an entry at 1000 has bytes 1115 to 1118 cleared. The offsets come from the library on
      // disk, which is the one built one by one, and serve for both strings.
      bytes.replace(static_cast<std::size_t>(entry->Offset()) + 12 + 103, 4, 4, '\0');
    });
    return bytes;
  };
  EXPECT_TRUE(without_times(together) == without_times(one_by_one));
}

TEST_F(PomutilAdd, AFileThatCannotBeReadOrAddedChangesNothing) {
  fs::create_directory(PathOf("folder.c"));
  Write("src/much_too_long_name.c", "x");
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"missing", {"src/none.c"}, "src/none.c: cannot be read as a file"},
           {"folder", {"folder.c"}, "folder.c: cannot be read as a file"},
           {"no member name", {"src/much_too_long_name.c"}, "no member name"},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = AddArguments();
    // The bad name goes behind the three good ones, so an add that stored files as it went would
    // be caught with some of them in the library.
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    Transcript add = Pomutil(arguments);
    EXPECT_EQ(add.status, 2);
    EXPECT_NE(add.err.find(c.message), std::string::npos) << add.err;
    EXPECT_NE(add.err.find("pomutil: work.lib: nothing added\n"), std::string::npos) << add.err;
    EXPECT_EQ(StateNow(), State::kBefore);
    EXPECT_FALSE(Exists("work.lib-journal"));
  }
}

TEST_F(PomutilAdd, AFullDiskAtAnyPointChangesNothing) {
  std::int64_t growth = 0;
  {
    // A complete run first measures how many bytes the add needs; the original is then written
    // back.
    Transcript add = Pomutil(AddArguments());
    ASSERT_EQ(add.status, 0) << add.err;
    growth = static_cast<std::int64_t>(Read("work.lib").size() - before_.size());
    Write("work.lib", before_);
  }
  // From no room at all, through the middle, to one byte short of the finished file.
  for (std::int64_t room : {std::int64_t{0}, std::int64_t{100}, growth / 2, growth - 1}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(growth) + " bytes");
    Write("work.lib", before_);
    ChildOptions options = CommandLineRun(folder());
    // The limit is on the size of a file, not on the bytes written, so the library's present size
    // is part of it.
    const rlim_t limit = static_cast<rlim_t>(before_.size()) + static_cast<rlim_t>(room);
    options.before_exec = [limit] {
      // Going over the limit raises SIGXFSZ, which would kill the program. Ignored, it turns into
      // a failed write, much like a full disk; both the ignoring and the limit survive the exec.
      signal(SIGXFSZ, SIG_IGN);
      rlimit size{limit, limit};
      setrlimit(RLIMIT_FSIZE, &size);
    };
    std::vector<std::string> command = {POMUTIL_BINARY};
    for (const std::string& argument : AddArguments()) command.push_back(argument);
    Transcript add = RunProgram(command, options);
    EXPECT_EQ(add.status, 2) << add.err;
    EXPECT_NE(add.err.find("nothing added"), std::string::npos) << add.err;
    EXPECT_EQ(StateNow(), State::kBefore);
    EXPECT_FALSE(Exists("work.lib-journal"));
  }
}

TEST_F(PomutilAdd, AKillAtAnyCallThatChangesAFileLeavesTheLibraryBeforeOrAfter) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace";
  const char* const changing_calls[] = {"write",     "pwrite64", "ftruncate", "fsync",
                                        "fdatasync", "unlink",   "rename",    "utimensat"};
  int kills = 0;
  for (const char* call : changing_calls) {
    // Kills at the first, second, third such call and so on, until a run makes fewer than k of
    // them and ends by itself. That run must succeed, and then the next call's turn comes.
    for (int k = 1;; ++k) {
      Write("work.lib", before_);
      std::vector<std::string> command = {POMUTIL_BINARY};
      for (const std::string& argument : AddArguments()) command.push_back(argument);
      ChildOptions options = CommandLineRun(folder());
      // A leak checker does not work in a traced process and would make even an untouched run
      // fail.
      options.environment.push_back(LeakCheckOffUnderTracer());
      Transcript run = RunProgram(KilledAtCall(call, k, command), options);
      if (run.signal != SIGKILL) {
        EXPECT_EQ(run.status, 0) << call << " " << k << ": " << run.err;
        break;
      }
      SCOPED_TRACE(std::string("killed at ") + call + " number " + std::to_string(k));
      ++kills;
      // The next program that may write the library mends it.
      Transcript mend = Run({"-LIB=work.lib", "-LIST=report.txt"});
      ASSERT_NE(mend.err.find(kCompleted), std::string::npos) << mend.err;
      EXPECT_FALSE(Exists("work.lib-journal"));
      // Read only after the mending run, as the kill may have left the library half written. A
      // kill late in the add may rightly leave the finished state.
      State now = StateNow();
      if (now == State::kBefore) continue;
      EXPECT_EQ(now, State::kAfter) << "a state between before and after";
    }
  }
  // Without this the test would also pass if no kill ever struck.
  EXPECT_GE(kills, 5) << "the add was hardly stopped at all";
}

TEST_F(PomutilAdd, JoinGroupPutsEveryMemberInTheGroupOrNone) {
  // NOTES.TXT is in DOCS; HELLO.C and UTIL.C are in SOURCES; each member has two group slots.
  Transcript missing = Pomutil({"join-group", "work.lib", "DOCS", "hello.c", "nosuch.c"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("pomutil: work.lib: NOSUCH.C cannot join the group DOCS: there is "
                             "no such member\npomutil: work.lib: nothing changed\n"),
            std::string::npos)
      << missing.err;
  EXPECT_EQ(Read("work.lib"), before_);

  // HELLO.C is given twice in different case and NOTES.TXT is already in DOCS; the count of
  // exactly 1 below shows that neither takes a second slot.
  Transcript join = Pomutil({"join-group", "work.lib", "docs", "--from-file", "-"},
                            "hello.c\nnotes.txt\nutil.c\nHELLO.C\n");
  ASSERT_EQ(join.status, 0) << join.err;
  {
    LIBRARY library(PathOf("work.lib").c_str(), "rb");
    LIBGROUP* docs = nullptr;
    ASSERT_EQ(library.Find(std::string_view("DOCS"), nullptr, kTypeGroup, &docs), Result::kOk);
    for (const char* member : {"HELLO.C", "UTIL.C", "NOTES.TXT"}) {
      LIBMODULE* module = nullptr;
      ASSERT_EQ(library.Find(std::string_view(member), nullptr, kTypeModule, &module), Result::kOk);
      EXPECT_EQ(std::count(module->GroupSlots(), module->GroupSlots() + module->group_count,
                           docs->number),
                1)
          << member;
    }
  }
  // A third group for HELLO.C, now in two: refused, and NOTES.TXT does not join it either.
  const std::string joined = Read("work.lib");
  // NOTES.TXT is in one group and has a slot left; HELLO.C, in SOURCES and DOCS, has none. Equal
  // bytes afterwards also mean that no empty group THIRD was left behind.
  Transcript full = Pomutil({"join-group", "work.lib", "THIRD", "notes.txt", "hello.c"});
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("HELLO.C cannot join the group THIRD: it is in as many groups"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(Read("work.lib"), joined);
}

TEST_F(PomutilAdd, TheVersionLimitIsShownAndRaised) {
  Transcript shown = Pomutil({"max-versions", "work.lib"});
  EXPECT_EQ(shown.out, "3\n");
  Write("src/hello.c", "fourth\n");
  ASSERT_EQ(Pomutil({"add", "work.lib", "src/hello.c"}).status, 0);  // version 3
  Transcript refused = Pomutil({"add", "work.lib", "src/hello.c"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("as many active versions as the library allows"), std::string::npos)
      << refused.err;

  ASSERT_EQ(Pomutil({"max-versions", "work.lib", "10"}).status, 0);
  // The header's field, at its place in the file, as pomrel's report shows it.
  std::string bytes = Read("work.lib");
  // The value 10 is in the first byte of the field, and the three bytes behind it must be zero.
  EXPECT_EQ(static_cast<unsigned char>(bytes[52]), 10);
  EXPECT_EQ(bytes.substr(53, 3), std::string(3, '\0'));
  // HELLO.C has three versions by now, and seven more fill the new limit: 3 + 7 = 10.
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(Pomutil({"add", "work.lib", "src/hello.c"}).status, 0) << "version " << 4 + i;
  }
  EXPECT_EQ(Pomutil({"add", "work.lib", "src/hello.c"}).status, 2);  // the eleventh
  EXPECT_NE(Report("work.lib").find("Maximum active count.......10 \n"), std::string::npos);

  Transcript zero = Pomutil({"max-versions", "work.lib", "0"});
  EXPECT_EQ(zero.status, 2);
  Transcript too_many = Pomutil({"max-versions", "work.lib", "40000"});
  EXPECT_EQ(too_many.status, 2);
  EXPECT_NE(too_many.err.find("from 1 to 32768"), std::string::npos) << too_many.err;
}

TEST_F(PomutilAdd, ExtractWritesEachMemberNamedAndNamesTheOnesItCannot) {
  fs::create_directory(PathOf("out"));
  // Names from the arguments and from standard input are taken together, and the carriage return
  // at the end of a line is not part of the name.
  Transcript extract =
      Pomutil({"extract", "work.lib", "hello.c", "nosuch.c", "--into", "out", "--from-file", "-"},
              "notes.txt\r\n");
  // Unlike add, extract is not all or nothing: the status reports the missing member, but the
  // others are still written.
  EXPECT_EQ(extract.status, 2);
  EXPECT_NE(extract.err.find("pomutil: work.lib: nosuch.c: not found\n"), std::string::npos)
      << extract.err;
  EXPECT_EQ(Read("out/HELLO.C"), "int main(void) { return 1; }\n");
  EXPECT_EQ(Read("out/NOTES.TXT"), "first line\nno line end");
  // The target folder is not created when it is missing; the command fails.
  EXPECT_EQ(Pomutil({"extract", "work.lib", "hello.c", "--into", "missing"}).status, 2);
}

}  // namespace
