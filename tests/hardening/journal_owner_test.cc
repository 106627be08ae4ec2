// The journal belongs to the library file, whatever reaches it: another name (a symbolic or a hard
// link), a backup put back under the name, a journal of another library copied or linked beside
// it, a damaged journal, one its reader cannot read, several readers meeting it at once, a place
// the reader may not write, and pomutil verify beside a writer. Each case runs the real programs
// on real files; a hot journal is made by killing pomrel at one of its syncs.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/library.h"
#include "tests/hardening/hardening_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr char kJournal[] = "work.lib-journal";
constexpr char kRunUser[] = "/usr/sbin/runuser";
// The syncs of a change, in order: the journal's first part, its second part, the library.
constexpr int kSyncOfSecondPart = 2;
constexpr int kSyncOfLibrary = 3;

Transcript RunPomutil(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{POMUTIL_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(command);
}

// The name's versions of a member in the library file.
int VersionsOf(const std::string& library, const std::string& member) {
  int count = 0;
  for (const StoredEntry& entry : ReadStoredLibrary(library).entries) {
    if (entry.type == 0 && entry.name == member) ++count;
  }
  return count;
}

class JournalOwner : public HardeningFolder {
 protected:
  // Runs pomrel with the arguments and kills it at its sync number `sync` (fdatasync), which
  // leaves a hot journal: at the second part's sync the library is only appended to, at the
  // library's it is overwritten too. user: run as that user (strace -u), with umask.
  void KillAtSync(const std::vector<std::string>& arguments, int sync, const char* user = nullptr,
                  mode_t umask_bits = 022) {
    std::vector<std::string> command{"strace", "-qq", "-o", "/dev/null"};
    if (user != nullptr) command.insert(command.end(), {"-u", user});
    command.insert(
        command.end(),
        {"-e", "trace=fdatasync", "-e",
         "inject=fdatasync:error=EIO:signal=SIGKILL:when=" + std::to_string(sync), POMREL_BINARY});
    command.insert(command.end(), arguments.begin(), arguments.end());
    Transcript run = RunProgram(command, {.environment = {LeakCheckOffUnderTracer()},
                                          .before_exec = [umask_bits] { umask(umask_bits); }});
    ASSERT_EQ(run.signal, SIGKILL) << run.out << run.err;
  }

  // A hot journal for an add of C.C, as a killed pomrel leaves it, after the library's header was
  // overwritten.
  void LeaveHotJournal(const std::string& library = kLibrary) {
    KillAtSync({"-LIB=" + library, "-ADD=src/C.C"}, kSyncOfLibrary);
  }

  // Whether the tests can run programs as the user nobody (they run as root).
  static bool CanActAsNobody() {
    return geteuid() == 0 && access(kRunUser, X_OK) == 0 &&
           RunProgram({kRunUser, "-u", "nobody", "--", "test", "-x", POMREL_BINARY}).status == 0 &&
           RunProgram({kRunUser, "-u", "nobody", "--", "test", "-x", POMUTIL_BINARY}).status == 0;
  }
  // The folder becomes one that everybody may write, as a shared folder is.
  void ShareFolder() { fs::permissions(folder_, fs::perms::all); }
  static Transcript AsNobody(const char* program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{kRunUser, "-u", "nobody", "--", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command);
  }
};

TEST_F(JournalOwner, EveryNameOfTheFileFindsItsOneJournal) {
  fs::create_directory("links");
  struct Name {
    const char* name;
    const char* target;  // of the symbolic link
  } names[] = {{"other.lib", "work.lib"},
               {"links/other.lib", "../work.lib"},
               {"links/twice.lib", "other.lib"}};
  for (const Name& link : names) {
    SCOPED_TRACE(link.name);
    Reset(nullptr);
    fs::remove(link.name);
    fs::create_symlink(link.target, link.name);
    ASSERT_NO_FATAL_FAILURE(LeaveHotJournal(link.name));
    EXPECT_TRUE(fs::exists(kJournal));
    EXPECT_FALSE(fs::exists(std::string(link.name) + "-journal"));
    // The other name sees the journal: it rolls the half-made add back before its own add.
    Transcript add = RunPomrel({"-LIB=work.lib", "-ADD=src/C.C"});
    EXPECT_NE(add.err.find(kCompleted), std::string::npos) << add.err;
    Transcript list = RunPomrel({"-LIB=" + std::string(link.name), "-LIST=report.txt"});
    EXPECT_NE(list.err.find(kCompleted), std::string::npos) << list.err;
    EXPECT_EQ(VersionsOf(kLibrary, "C.C"), 1);
    EXPECT_TRUE(ReadStoredLibrary(kLibrary).consistent);
    EXPECT_FALSE(fs::exists(kJournal));
  }
}

TEST_F(JournalOwner, AFileWithHardLinksIsReadButNeverChanged) {
  fs::create_hard_link(kLibrary, "other.lib");
  for (const std::string name : {"work.lib", "other.lib"}) {
    SCOPED_TRACE(name);
    Transcript add = RunPomrel({"-LIB=" + name, "-ADD=src/C.C"});
    EXPECT_EQ(add.err, " " + name +
                           " has other names (hard links): a change stopped halfway through one "
                           "would go unseen through another, so it is only read - nothing "
                           "changed ... \n");
    EXPECT_EQ(ReadFile(kLibrary), fixture_);
    EXPECT_FALSE(fs::exists(name + "-journal"));
    Transcript list = RunPomrel({"-LIB=" + name, "-LIST=report.txt"});
    EXPECT_NE(list.err.find(kCompleted), std::string::npos) << list.err;
    fs::remove("A.C");
    Transcript extract = RunPomrel({"-LIB=" + name, "-EXTRACT=A.C"});
    EXPECT_NE(extract.err.find(kCompleted), std::string::npos) << extract.err;
  }
}

struct ForeignJournal {
  const char* name;
  // Leaves a journal under work.lib-journal that does not belong to work.lib as it stands.
  std::function<void()> make;
};

TEST_F(JournalOwner, AJournalThatIsNotTheLibrarysIsReportedAndNeverApplied) {
  const std::string backup = fixture_;
  // Another library, a copy of this one changed once, with a hot journal of its own.
  auto other_with_journal = [this] {
    fs::create_directories("other/src");
    WriteFile("other/work.lib", fixture_);
    WriteFile("other/src/C.C", "another gamma\n");
    ASSERT_NE(RunPomrel({"-LIB=other/work.lib", "-ADD_GROUP=G9"}).err.find(kCompleted),
              std::string::npos);
    CurrentDirectory inside("other");
    ASSERT_NO_FATAL_FAILURE(LeaveHotJournal());
  };
  const std::vector<ForeignJournal> cases = {
      {"a backup put back",
       [&] {
         ASSERT_NE(RunPomrel({"-LIB=work.lib", "-ADD_GROUP=G3"}).err.find(kCompleted),
                   std::string::npos);
         ASSERT_NO_FATAL_FAILURE(LeaveHotJournal());
         WriteFile(kLibrary, backup);  // as cp backup.lib work.lib does: the same file, new bytes
       }},
      {"a journal of another library copied beside it",
       [&] {
         ASSERT_NO_FATAL_FAILURE(other_with_journal());
         fs::copy_file("other/work.lib-journal", kJournal);
       }},
      {"a link to the journal of another library",
       [&] {
         ASSERT_NO_FATAL_FAILURE(other_with_journal());
         fs::create_symlink("other/work.lib-journal", kJournal);
       }},
  };
  for (const ForeignJournal& foreign : cases) {
    SCOPED_TRACE(foreign.name);
    Reset(nullptr);
    fs::remove_all("other");
    for (const char* name : {kJournal, "work.lib-journal.aside"}) fs::remove(name);
    ASSERT_NO_FATAL_FAILURE(foreign.make());
    const std::string library = ReadFile(kLibrary);
    const std::string others = fs::exists("other") ? ReadFile("other/work.lib-journal") : "";
    {
      LIBRARY reader(kLibrary, "rb");
      EXPECT_EQ(reader.NotLoadedStatus(), Result::kJournalNotItsOwn);
      EXPECT_EQ(reader.RecoveryText(Result::kJournalNotItsOwn, kLibrary),
                "work.lib-journal does not belong to this library: left in place, nothing "
                "changed");
    }
    EXPECT_TRUE(fs::is_symlink(kJournal) || fs::exists(kJournal));
    Transcript list = RunPomrel({"-LIB=work.lib", "-LIST=report.txt"});
    EXPECT_EQ(list.err,
              " work.lib-journal does not belong to this library: moved aside, nothing changed "
              "... \n");
    EXPECT_EQ(ReadFile(kLibrary), library);
    EXPECT_FALSE(fs::exists(kJournal) || fs::is_symlink(kJournal));
    EXPECT_TRUE(fs::exists("work.lib-journal.aside") || fs::is_symlink("work.lib-journal.aside"));
    if (!others.empty()) {
      EXPECT_EQ(ReadFile("other/work.lib-journal"), others);
    }
    Transcript again = RunPomrel({"-LIB=work.lib", "-LIST=report.txt"});
    EXPECT_NE(again.err.find(kCompleted), std::string::npos) << again.err;
    EXPECT_EQ(ReadFile(kLibrary), library);
    EXPECT_EQ(RunPomutil({"verify", "work.lib"}).status, 0);
  }
}

TEST_F(JournalOwner, ADamagedJournalChangesNothing) {
  // The first part of a journal is 36 bytes; behind it, the second part is cut short.
  for (std::size_t kept : {std::size_t{36 + 9}, std::size_t{36 + 40}}) {
    SCOPED_TRACE("journal cut to " + std::to_string(kept) + " bytes");
    Reset(nullptr);
    fs::remove("work.lib-journal.aside");
    ASSERT_NO_FATAL_FAILURE(LeaveHotJournal());
    std::string journal = ReadFile(kJournal);
    ASSERT_GT(journal.size(), kept);
    WriteFile(kJournal, journal.substr(0, kept));
    const std::string library = ReadFile(kLibrary);
    Transcript list = RunPomrel({"-LIB=work.lib", "-LIST=report.txt"});
    EXPECT_EQ(list.err,
              " work.lib-journal is damaged and cannot put the library back exactly: moved aside, "
              "nothing changed ... \n");
    EXPECT_EQ(ReadFile(kLibrary), library);
    EXPECT_EQ(ReadFile("work.lib-journal.aside"), journal.substr(0, kept));
  }
}

TEST_F(JournalOwner, ATornSecondPartOnlyCutsWhatWasAppended) {
  KillAtSync({"-LIB=work.lib", "-ADD=src/C.C"}, kSyncOfSecondPart);
  std::string journal = ReadFile(kJournal);
  WriteFile(kJournal, journal.substr(0, 36 + 9));
  Transcript list = RunPomrel({"-LIB=work.lib", "-LIST=report.txt"});
  EXPECT_NE(list.err.find(kCompleted), std::string::npos) << list.err;
  EXPECT_EQ(ReadFile(kLibrary), fixture_);
  EXPECT_FALSE(fs::exists(kJournal));
}

TEST_F(JournalOwner, AJournalOthersCannotReadStopsThemAndStays) {
  if (!CanActAsNobody()) GTEST_SKIP() << "needs root and runuser to act as another user";
  ShareFolder();
  fs::permissions(kLibrary, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
  // A maker whose umask is 077, killed halfway: the journal still has the library's bits.
  ASSERT_NO_FATAL_FAILURE(
      KillAtSync({"-LIB=work.lib", "-ADD=src/C.C"}, kSyncOfLibrary, "nobody", 077));
  struct stat info;
  ASSERT_EQ(stat(kJournal, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u);
  Transcript mended = AsNobody(POMREL_BINARY, {"-LIB=work.lib", "-LIST=report.txt"});
  EXPECT_NE(mended.err.find(kCompleted), std::string::npos) << mended.err;
  EXPECT_EQ(ReadFile(kLibrary), fixture_);

  // A journal that cannot be read is never taken for none, and only its reader removes it.
  ASSERT_NO_FATAL_FAILURE(LeaveHotJournal());
  fs::permissions(kJournal, fs::perms::owner_read | fs::perms::owner_write);
  const std::string half_made = ReadFile(kLibrary);
  const std::string journal = ReadFile(kJournal);
  const std::string refused =
      " work.lib needs recovery by a program that can read work.lib-journal ... \n";
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"-LIB=work.lib", "-LIST=report.txt"},
                                             {"-LIB=work.lib", "-EXTRACT=A.C"},
                                             {"-LIB=work.lib", "-ADD=src/B.C"}}) {
    SCOPED_TRACE(command[1]);
    EXPECT_EQ(AsNobody(POMREL_BINARY, command).err, refused);
    EXPECT_EQ(ReadFile(kJournal), journal);
    EXPECT_EQ(ReadFile(kLibrary), half_made);
  }
  Transcript list = RunPomrel({"-LIB=work.lib", "-LIST=report.txt"});
  EXPECT_NE(list.err.find(kCompleted), std::string::npos) << list.err;
  EXPECT_EQ(ReadFile(kLibrary), fixture_);
}

TEST_F(JournalOwner, ReadOnlyPlacesAskForAProgramThatCanWrite) {
  if (!CanActAsNobody()) GTEST_SKIP() << "needs root and runuser to act as another user";
  ShareFolder();
  ASSERT_NO_FATAL_FAILURE(LeaveHotJournal());  // the library stays 0644: nobody only reads it
  const std::string half_made = ReadFile(kLibrary);
  const std::string refused = " work.lib needs recovery by a program that can write it ... \n";
  EXPECT_EQ(AsNobody(POMREL_BINARY, {"-LIB=work.lib", "-LIST=report.txt"}).err, refused);
  EXPECT_EQ(AsNobody(POMREL_BINARY, {"-LIB=work.lib", "-EXTRACT=A.C"}).err, refused);
  EXPECT_EQ(AsNobody(POMUTIL_BINARY, {"ls", "work.lib"}).err,
            "pomutil: work.lib: work.lib needs recovery by a program that can write it\n");
  EXPECT_EQ(ReadFile(kLibrary), half_made);
  EXPECT_TRUE(fs::exists(kJournal));
}

TEST_F(JournalOwner, AReadOnlyMountAsksForAProgramThatCanWrite) {
  fs::create_directories("ro");
  fs::create_directories("out");
  fs::rename(kLibrary, "ro/work.lib");
  fs::rename("src", "ro/src");
  {
    CurrentDirectory inside("ro");
    ASSERT_NO_FATAL_FAILURE(LeaveHotJournal());
  }
  const std::string library = (folder_ / "ro/work.lib").string();
  const std::string half_made = ReadFile(library);
  // Each program runs in a mount namespace of its own in which the folder is mounted read-only.
  auto read_only = [&](const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = "mount --bind -o ro ro ro && cd out && exec \"$0\" \"$@\"";
    std::vector<std::string> line{"unshare", "-m", "sh", "-c", command, program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return RunProgram(line);
  };
  if (read_only("touch", {"../ro/probe"}).err.find("Read-only") == std::string::npos) {
    GTEST_SKIP() << "no read-only mount can be made here";
  }
  const std::string refused = " " + library + " needs recovery by a program that can write it ... \n";
  EXPECT_EQ(read_only(POMREL_BINARY, {"-LIB=" + library, "-LIST=report.txt"}).err, refused);
  EXPECT_EQ(read_only(POMREL_BINARY, {"-LIB=" + library, "-EXTRACT=A.C"}).err, refused);
  EXPECT_EQ(read_only(POMUTIL_BINARY, {"ls", library}).err,
            "pomutil: " + library + ": " + library +
                " needs recovery by a program that can write it\n");
  EXPECT_EQ(ReadFile(library), half_made);
  EXPECT_TRUE(fs::exists(folder_ / "ro/work.lib-journal"));
}

TEST_F(JournalOwner, ReadersMeetingAHotJournalTogetherAllSucceed) {
  constexpr int kReaders = 4;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Reset(nullptr);
    ASSERT_NO_FATAL_FAILURE(LeaveHotJournal());
    std::vector<pid_t> readers;
    for (int i = 0; i < kReaders; ++i) {
      std::string name = "reader" + std::to_string(i);
      readers.push_back(StartProgram({POMREL_BINARY, "-LIB=work.lib", "-LIST=" + name + ".txt"},
                                     {.out_file = name + ".out", .err_file = name + ".err"}));
    }
    for (int i = 0; i < kReaders; ++i) {
      WaitForExit(readers[static_cast<std::size_t>(i)]);
      std::string err = ReadFile("reader" + std::to_string(i) + ".err");
      EXPECT_NE(err.find(kCompleted), std::string::npos) << "reader " << i << ": " << err;
    }
    EXPECT_EQ(ReadFile(kLibrary), fixture_);
    EXPECT_FALSE(fs::exists(kJournal));
    if (HasFailure()) return;
  }
}

TEST_F(JournalOwner, VerifyScansUnderTheLockAndCallsAHotJournalNotSound) {
  pid_t writer = StartInChild([] {
    for (int i = 0; i < 40; ++i) {
      RunPomrel({"-LIB=work.lib", "-ADD=src/A.C"});
      RunPomrel({"-LIB=work.lib", "-DELETE=A.C"});
    }
  });
  int runs = 0;
  while (!WaitForExit(writer, std::chrono::milliseconds(0))) {
    Transcript verify = RunPomutil({"verify", "work.lib"});
    ++runs;
    ASSERT_EQ(verify.status, 0) << verify.out << verify.err;
  }
  EXPECT_GT(runs, 5);

  Reset(nullptr);
  ASSERT_NO_FATAL_FAILURE(LeaveHotJournal());
  Transcript hot = RunPomutil({"verify", "work.lib"});
  EXPECT_EQ(hot.out,
            "work.lib: not sound: an interrupted change waits to be rolled back by a program "
            "that can write the library\n");
  EXPECT_EQ(hot.status, 1);
  EXPECT_TRUE(fs::exists(kJournal));
}

}  // namespace
