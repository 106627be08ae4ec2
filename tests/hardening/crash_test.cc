// Every writing command of pomrel, killed (SIGKILL, through strace) just before each of its system
// calls that change a file, in turn. After the next program opened the library, it is, entry for
// entry and byte for byte, as before the command or as after it; no journal is left; and later
// commands work on it (the member with versions 1 and 2 takes a version 3).
//
// A rollback journal torn while it was written is ignored, and a program that may only read the
// library refuses one that is whole.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/library.h"
#include "tests/hardening/hardening_fixture.h"

namespace fs = std::filesystem;

namespace {

struct WritingCommand {
  const char* name;
  std::vector<std::string> arguments;
  const char* library;  // the library the command changes or makes
};

void PrintTo(const WritingCommand& command, std::ostream* out) { *out << command.name; }

const std::vector<WritingCommand>& Commands() {
  static const std::vector<WritingCommand> commands = {
      {"add_version", {"-LIB=work.lib", "-ADD=src/A.C"}, kLibrary},
      {"add_new_member", {"-LIB=work.lib", "-ADD=src/C.C"}, kLibrary},
      {"delete", {"-LIB=work.lib", "-DELETE=A.C", "-VERSION=1"}, kLibrary},
      {"add_group", {"-LIB=work.lib", "-ADD_GROUP=G3", "-DESC=third"}, kLibrary},
      {"add_class", {"-LIB=work.lib", "-ADD_CLASS=K2", "-GROUP=G1", "-DESC=second"}, kLibrary},
      {"add_to_group", {"-LIB=work.lib", "-ADD_TO_GROUP=A.C", "-GROUP=G2"}, kLibrary},
      {"remove_from_group", {"-LIB=work.lib", "-REMOVE_FROM_GROUP=A.C", "-GROUP=G1"}, kLibrary},
      {"add_to_class", {"-LIB=work.lib", "-ADD_TO_CLASS=A.C", "-CLASS=K1", "-VERSION=2"}, kLibrary},
      {"compress", {"-LIB=work.lib", "-COMPRESS=packed.lib"}, "packed.lib"},
      {"create", {"-CREATE=new.lib", "-DESC=made while crashing"}, "new.lib"},
  };
  return commands;
}

// The system calls by which pomrel changes files.
const char* const kChangingCalls[] = {"write",     "pwrite64",  "ftruncate", "fsync",
                                      "fdatasync", "unlink",    "unlinkat",  "rename",
                                      "renameat",  "renameat2", "utimensat"};

// The file's bytes with the clock's fields cleared (header times, each version's added time),
// so that two runs of one command compare equal; empty when there is no such file.
std::string Comparable(const std::string& path) {
  if (!fs::exists(path)) return "";
  std::string bytes = ReadFile(path);
  StoredLibrary stored = ReadStoredLibrary(path);
  if (!stored.consistent) return bytes;
  bytes.replace(56, 8, 8, '\0');
  for (const StoredEntry& entry : stored.entries) {
    if (entry.type == 0)
      bytes.replace(static_cast<std::size_t>(entry.offset) + 12 + 103, 4, 4, '\0');
  }
  return bytes;
}

class Crash : public HardeningFolder, public testing::WithParamInterface<WritingCommand> {
 protected:
  void ResetAll() {
    Reset("packed.lib");
    fs::remove("new.lib");
  }
  // Runs the command killed at the k-th call of one system call; false when it has fewer.
  // reported tells whether it reported success before it was killed.
  bool RunKilled(const char* call, int k, bool* reported) {
    ResetAll();
    std::vector<std::string> command{POMREL_BINARY};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    Transcript run =
        RunProgram(KilledAtCall(call, k, command), {.environment = {LeakCheckOffUnderTracer()}});
    if (run.signal != SIGKILL) {
      EXPECT_EQ(run.status, 1) << call << " " << k << ": " << run.err;
      return false;
    }
    *reported = run.err.find(kCompleted) != std::string::npos;
    return true;
  }
};

TEST_P(Crash, AtEveryChangingCallTheLibraryIsAsBeforeOrAsAfter) {
  const WritingCommand& command = GetParam();
  const std::string library = command.library;
  ResetAll();
  const std::string before = Comparable(library);
  Transcript plain = RunPomrel(command.arguments);
  const std::string after = Comparable(library);
  ASSERT_NE(after, before) << plain.out << plain.err;

  int kills = 0;
  for (const char* call : kChangingCalls) {
    bool reported = false;
    for (int k = 1; RunKilled(call, k, &reported); ++k) {
      SCOPED_TRACE(std::string("killed at ") + call + " number " + std::to_string(k));
      ++kills;
      // The next program to open the library mends it.
      if (fs::exists(library)) {
        Transcript list = RunPomrel({"-LIB=" + library, "-LIST=report.txt"});
        ASSERT_NE(list.err.find(kCompleted), std::string::npos) << list.err;
      }
      EXPECT_FALSE(fs::exists(library + "-journal"));
      std::string now = Comparable(library);
      ASSERT_TRUE(now == before || now == after) << "a state between before and after";
      // Killed after it reported success (a sanitized build writes on at its end): done stays done.
      if (reported) {
        EXPECT_EQ(now, after) << "reported done, then lost";
      }
      // A command that makes a new library leaves the one it read as it was.
      if (library != kLibrary) {
        EXPECT_EQ(ReadFile(kLibrary), fixture_);
      }
      if (now.empty()) continue;
      Transcript later = RunPomrel({"-LIB=" + library, "-ADD_GROUP=LATER"});
      EXPECT_NE(later.err.find(kCompleted), std::string::npos) << later.err;
      if (library == kLibrary && now == before) {
        Transcript third = RunPomrel({"-LIB=work.lib", "-ADD=src/A.C"});
        EXPECT_NE(third.err.find(kCompleted), std::string::npos) << third.out << third.err;
      }
      StoredLibrary stored = ReadStoredLibrary(library);
      EXPECT_TRUE(stored.consistent) << stored.problem;
    }
  }
  EXPECT_GE(kills, 5) << "the command was hardly stopped at all";
}

// With POMREL_SYNC=off the command makes no sync call at all, and leaves the library as a synced
// run leaves it, with no journal beside it.
TEST_P(Crash, WithSyncsOffNothingIsSyncedAndTheLibraryIsTheSame) {
  const WritingCommand& command = GetParam();
  auto syncs_of_run = [&](const char* sync_setting) {
    ResetAll();
    std::vector<std::string> argv{"strace",
                                  "-f",
                                  "-qq",
                                  "-o",
                                  "syncs.log",
                                  "-e",
                                  "trace=fsync,fdatasync,sync_file_range,syncfs,sync",
                                  POMREL_BINARY};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    Transcript run = RunProgram(
        argv, {.environment = {LeakCheckOffUnderTracer(), {"POMREL_SYNC", sync_setting}}});
    StoredLibrary written = ReadStoredLibrary(command.library);
    EXPECT_TRUE(written.consistent) << sync_setting << ": " << written.problem << run.err;
    EXPECT_FALSE(fs::exists(std::string(command.library) + "-journal")) << sync_setting;
    return ReadFile("syncs.log");
  };
  const std::string before = Comparable(command.library);
  EXPECT_NE(syncs_of_run("on"), "") << "the trace sees no syncs at all";
  const std::string synced = Comparable(command.library);
  EXPECT_NE(synced, before) << "the command changed nothing";
  EXPECT_EQ(syncs_of_run("off"), "");
  EXPECT_EQ(Comparable(command.library), synced);
}

INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, Crash, testing::ValuesIn(Commands()),
                         [](const testing::TestParamInfo<WritingCommand>& test) {
                           return std::string(test.param.name);
                         });

class Journal : public HardeningFolder {
 protected:
  // A hot journal beside the library, as a command killed after overwriting its header leaves it.
  void LeaveHotJournal() {
    Transcript run = RunProgram({"strace", "-qq", "-o", "/dev/null", "-e", "trace=fdatasync", "-e",
                                 "inject=fdatasync:error=EIO:signal=SIGKILL:when=2", POMREL_BINARY,
                                 "-LIB=work.lib", "-ADD=src/C.C"});
    ASSERT_EQ(run.signal, SIGKILL);
    ASSERT_TRUE(fs::exists("work.lib-journal"));
    ASSERT_NE(ReadFile(kLibrary), fixture_);
  }
};

TEST_F(Journal, ATornJournalIsIgnoredAndRemovedByTheNextWriter) {
  LeaveHotJournal();
  std::string journal = ReadFile("work.lib-journal");
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{20}}) {
    SCOPED_TRACE("journal cut to " + std::to_string(cut) + " bytes");
    WriteFile(kLibrary, fixture_);  // a journal torn while written: the library is untouched
    WriteFile("work.lib-journal", journal.substr(0, cut));
    Transcript add = RunPomrel({"-LIB=work.lib", "-ADD_GROUP=G3"});
    EXPECT_NE(add.err.find(kCompleted), std::string::npos) << add.err;
    EXPECT_FALSE(fs::exists("work.lib-journal"));
    EXPECT_TRUE(ReadStoredLibrary(kLibrary).consistent);
  }
}

TEST_F(Journal, AReaderThatCannotWriteRefusesAHotJournalAndAWriterMendsIt) {
  LeaveHotJournal();
  std::string damaged = ReadFile(kLibrary);
  {
    LIBRARY reader(kLibrary, "rb");
    EXPECT_FALSE(reader.IsLoaded());
    EXPECT_EQ(reader.NotLoadedStatus(), Result::kNeedsRecovery);
    EXPECT_EQ(reader.List("report.txt"), Result::kNeedsRecovery);
  }
  EXPECT_EQ(ReadFile(kLibrary), damaged);
  LIBRARY writer(kLibrary, "r+b");
  EXPECT_TRUE(writer.IsLoaded());
  EXPECT_EQ(ReadFile(kLibrary), fixture_);
  EXPECT_FALSE(fs::exists("work.lib-journal"));
}

}  // namespace
