// pomutil mount on real libraries, through a real FUSE mount: the tree against what pomrel
// extracts, tools run over it, changes made while it is mounted, writes, damage, passwords, and
// the end of the serving process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "engine/library.h"
#include "engine/record/libfile.h"
#include "tests/pomutil/pomutil_fixture.h"

namespace fs = std::filesystem;

namespace {

class PomutilMount : public PomutilFolder {
 protected:
  void SetUp() override {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      GTEST_SKIP() << "/dev/fuse is missing here: FUSE mounts cannot be tested";
    }
    fs::create_directory(PathOf("mnt"));
    stored_ = MakeWorkLibrary("work.lib");
  }

  void TearDown() override {
    if (server_ > 0) {
      Unmount();
      EXPECT_EQ(WaitForExit(server_, std::chrono::seconds(5)), 0) << Read("mount.err");
    }
  }

  bool Mounted() const {
    struct stat inside {}, outside {};
    return stat(PathOf("mnt").c_str(), &inside) == 0 &&
           stat(folder().c_str(), &outside) == 0 && inside.st_dev != outside.st_dev;
  }

  bool WaitUntil(const std::function<bool()>& ready) const {
    for (int i = 0; i < 500; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Serves the library in the foreground, its standard error in mount.err, until the test ends.
  void Mount(const std::string& library, std::vector<std::string> more = {},
             std::vector<std::pair<std::string, std::string>> environment = {}) {
    std::vector<std::string> command = {POMUTIL_BINARY, "mount", "-f", library, "mnt"};
    command.insert(command.end(), more.begin(), more.end());
    environment.emplace_back("TZ", "UTC");
    server_ = StartProgram(command, {.folder = folder(),
                                     .environment = environment,
                                     .err_file = PathOf("mount.err")});
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(WaitUntil([this] { return Mounted(); })) << Read("mount.err");
  }

  void Unmount() { EXPECT_EQ(Tool("fusermount3", {"-u", "mnt"}).status, 0); }

  // Runs pomrel in a folder of its own (made when missing), as pomrel runs from a user's folder.
  Transcript PomrelIn(const std::string& where, std::vector<std::string> arguments) {
    fs::create_directories(PathOf(where));
    std::vector<std::string> command = {POMREL_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, CommandLineRun(PathOf(where)));
  }

  // pomrel adding src/FILE to work.lib, under strace doing what inject says at its fdatasync calls
  // (its first syncs the journal, its third the library).
  std::vector<std::string> AddUnderStrace(const std::string& file, const std::string& inject) {
    return {"strace", "-qq", "-o", "/dev/null", "-e", "trace=fdatasync",
            "-e", "inject=fdatasync:" + inject, POMREL_BINARY, "-LIB=" + PathOf("work.lib"),
            "-ADD=" + PathOf("src/" + file)};
  }

  // Only a library whose last change (at changed) lies some seconds back is trusted to be
  // unchanged while its status is: waits for that.
  static void SleepUntilSettled(std::time_t changed) {
    std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(changed) +
                                  std::chrono::seconds(4));
  }

  // The errno of reading the whole file, 0 when it reads.
  static int ReadError(const std::string& path) {
    int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0) return errno;
    char block[65536];
    ssize_t got;
    while ((got = read(descriptor, block, sizeof block)) > 0) {
    }
    int error = got < 0 ? errno : 0;
    close(descriptor);
    return error;
  }

  std::vector<StoredVersion> stored_;
  pid_t server_ = -1;
};

TEST_F(PomutilMount, TheTreeIsWhatPomrelExtracts) {
  // A version added and deleted again appears nowhere.
  AddVersion("work.lib", "util.c", "gone\n");
  std::string library = PathOf("work.lib");
  ASSERT_NE(PomrelIn(".", {"-LIB=" + library, "-DELETE=UTIL.C", "-VERSION=2"}).err.find(kCompleted),
            std::string::npos);

  for (const char* member : {"HELLO.C", "UTIL.C", "NOTES.TXT"}) {
    PomrelIn("want", {"-LIB=" + library, std::string("-EXTRACT=") + member});
  }
  for (const StoredVersion& version : stored_) {
    std::string number = std::to_string(version.number);
    PomrelIn("one", {"-LIB=" + library, "-EXTRACT=" + version.member, "-VERSION=" + number});
    fs::create_directories(PathOf("want/.versions/" + version.member));
    fs::rename(PathOf("one/" + version.member),
               PathOf("want/.versions/" + version.member + "/" + number));
  }
  PomrelIn("want/.groups/SOURCES", {"-LIB=" + library, "-EXTRACT_GROUP=SOURCES"});
  // -EXTRACT_GROUP leaves out a member whose last version was deleted; the group's folder shows
  // its newest version still there, as the top does.
  PomrelIn("want/.groups/SOURCES", {"-LIB=" + library, "-EXTRACT=UTIL.C"});
  PomrelIn("want/.groups/DOCS", {"-LIB=" + library, "-EXTRACT_GROUP=DOCS"});
  PomrelIn("want/.classes/RELEASE1", {"-LIB=" + library, "-EXTRACT_CLASS=RELEASE1"});
  // BOTH holds versions 1 and 2 of HELLO.C; its folder shows the newer.
  PomrelIn("want/.classes/BOTH", {"-LIB=" + library, "-EXTRACT=HELLO.C", "-VERSION=2"});
  Write("want/.description", "My tools\n");
  Write("want/.report", Report("work.lib"));

  Mount("work.lib");
  EXPECT_EQ(Tool("ls", {"-aU", "mnt"}).out,
            ".\n..\n.versions\n.groups\n.classes\n.description\n.report\nHELLO.C\nNOTES.TXT\n"
            "UTIL.C\n");
  Transcript diff = Tool("diff", {"-r", "want", "mnt"});
  EXPECT_EQ(diff.status, 0) << diff.out << diff.err;

  struct stat file {}, folder_status {};
  ASSERT_EQ(stat(PathOf("mnt/.versions/HELLO.C/1").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode, S_IFREG | 0444);
  EXPECT_EQ(file.st_size, static_cast<off_t>(stored_[0].bytes.size()));
  EXPECT_EQ(file.st_mtime, 1749990600);  // the stored stamp, 2025-06-15 12:30:00 in UTC
  ASSERT_EQ(stat(PathOf("mnt/.versions").c_str(), &folder_status), 0);
  EXPECT_EQ(folder_status.st_mode, S_IFDIR | 0555);
}

TEST_F(PomutilMount, GrepFindsALineOfVersionOneOnlyWhereVersionOneIs) {
  Mount("work.lib");
  Transcript grep = Tool("grep", {"-rl", "return 0", "mnt"});
  EXPECT_EQ(grep.status, 0) << grep.err;
  std::vector<std::string> found = LinesOf(grep.out);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"mnt/.classes/RELEASE1/HELLO.C",
                                              "mnt/.versions/HELLO.C/1"}));
}

TEST_F(PomutilMount, ChangesMadeWhileMountedShowAtOnce) {
  Mount("work.lib");
  ASSERT_EQ(Tool("ls", {"mnt/.versions/HELLO.C"}).out, "1\n2\n");
  std::string library = PathOf("work.lib");
  // pomrel finds the library unlocked: the mount holds no lock between calls.
  fs::create_directories(PathOf("src"));
  Write("src/hello.c", "int main(void) { return 3; }\n");
  Write("src/new.h", "#pragma once\n");
  for (const char* file : {"hello.c", "new.h"}) {
    Transcript add = PomrelIn("src", {"-LIB=" + library, std::string("-ADD=") + file});
    ASSERT_NE(add.err.find(kCompleted), std::string::npos) << add.err;
  }
  EXPECT_EQ(Tool("ls", {"mnt"}).out, "HELLO.C\nNEW.H\nNOTES.TXT\nUTIL.C\n");
  EXPECT_EQ(Tool("ls", {"mnt/.versions/HELLO.C"}).out, "1\n2\n3\n");
  EXPECT_EQ(Read("mnt/HELLO.C"), "int main(void) { return 3; }\n");
  EXPECT_EQ(Read("mnt/.groups/SOURCES/HELLO.C"), "int main(void) { return 3; }\n");

  Transcript removed = PomrelIn("src", {"-LIB=" + library, "-DELETE=HELLO.C", "-VERSION=3"});
  ASSERT_NE(removed.err.find(kCompleted), std::string::npos) << removed.err;
  EXPECT_EQ(Tool("ls", {"mnt/.versions/HELLO.C"}).out, "1\n2\n");
  EXPECT_EQ(Read("mnt/HELLO.C"), stored_[1].bytes);
  EXPECT_EQ(Read("mnt/.report"), Report("work.lib"));
}

// The kernel keeps the names in .versions and the folders' attributes for long; each change
// beneath the mount must still reach what it shows by name, not only its listings.
TEST_F(PomutilMount, NamesTheKernelKeepsFollowEveryChangeBeneathThem) {
  std::string library = PathOf("work.lib");
  std::string before_deletion = Read("work.lib");
  ASSERT_NE(PomrelIn(".", {"-LIB=" + library, "-DELETE=UTIL.C", "-VERSION=1"}).err.find(kCompleted),
            std::string::npos);
  struct stat deleted {};
  ASSERT_EQ(stat(library.c_str(), &deleted), 0);
  ASSERT_EQ(deleted.st_size, static_cast<off_t>(before_deletion.size()));
  // So that the status is what tells the next change.
  SleepUntilSettled(deleted.st_ctime);
  Mount("work.lib");
  ASSERT_EQ(Tool("find", {"mnt"}).status, 0);
  ASSERT_EQ(ReadError(PathOf("mnt/.versions/HELLO.C/1")), 0);
  struct stat gone {};
  ASSERT_EQ(stat(PathOf("mnt/.versions/UTIL.C").c_str(), &gone), -1);

  // The library before the deletion put back over it in place, with the size and the modification
  // time the mount last saw: only its change time tells. The mount is stopped meanwhile, so that
  // it sees the file only as it ends up.
  ASSERT_GT(server_, 0);
  ASSERT_EQ(kill(server_, SIGSTOP), 0);
  {
    std::fstream file(library, std::ios::in | std::ios::out | std::ios::binary);
    file.write(before_deletion.data(), static_cast<std::streamsize>(before_deletion.size()));
    ASSERT_TRUE(file.good());
  }
  const timespec times[] = {deleted.st_atim, deleted.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, library.c_str(), times, 0), 0);
  ASSERT_EQ(kill(server_, SIGCONT), 0);
  EXPECT_TRUE(WaitUntil([&] { return Read("mnt/.versions/UTIL.C/1") == stored_[2].bytes; }));

  // A version deleted, seconds after the library's last change: its kept name goes, and the
  // folders show the library's new time, also one that holds the same as before.
  ASSERT_EQ(Tool("find", {"mnt"}).status, 0);
  struct stat folder_before {};
  ASSERT_EQ(stat(PathOf("mnt/.versions/NOTES.TXT").c_str(), &folder_before), 0);
  ASSERT_NE(PomrelIn(".", {"-LIB=" + library, "-DELETE=HELLO.C", "-VERSION=1"}).err.find(kCompleted),
            std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return ReadError(PathOf("mnt/.versions/HELLO.C/1")) == ENOENT; }));
  EXPECT_TRUE(WaitUntil([&] {
    struct stat folder {};
    return stat(PathOf("mnt/.versions/NOTES.TXT").c_str(), &folder) == 0 &&
           folder.st_mtime > folder_before.st_mtime;
  }));

  // Another library renamed over this one: its version 1 of HELLO.C is another node, and UTIL.C
  // is gone.
  ASSERT_EQ(Tool("find", {"mnt"}).status, 0);
  ASSERT_EQ(LIBRARY::Create(PathOf("other.lib").c_str(), "Another", nullptr), Result::kOk);
  AddVersion("other.lib", "hello.c", "int other;\n");
  fs::rename(PathOf("other.lib"), library);
  EXPECT_TRUE(WaitUntil([&] { return Read("mnt/.versions/HELLO.C/1") == "int other;\n"; }));
  EXPECT_TRUE(WaitUntil([&] { return ReadError(PathOf("mnt/.versions/UTIL.C/1")) == ENOENT; }));
}

// The kernel keeps every listing (folders are opened without asking the mount); a change must
// still show in the next listing, even one made the moment the changing program has ended, and
// while another program lists the same folders all along.
TEST_F(PomutilMount, ListingsTheKernelKeepsShowEachChangeTheMomentItIsMade) {
  StoredVersion big = AddVersion("work.lib", "big.dat", std::string(300 << 10, 'b'));
  Mount("work.lib");
  ASSERT_EQ(Tool("ls", {"mnt/.versions/HELLO.C"}).out, "1\n2\n");
  ASSERT_EQ(Tool("ls", {"mnt"}).out, "BIG.DAT\nHELLO.C\nNOTES.TXT\nUTIL.C\n");
  // A large version is read in pieces through a file of the mount's own: the mount's opening of
  // the library is no other program's, which would drop the listings.
  ASSERT_EQ(Read("mnt/BIG.DAT"), big.bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Stopped, the mount answers nothing: a folder listed now is listed by the kernel alone.
  ASSERT_GT(server_, 0);
  ASSERT_EQ(kill(server_, SIGSTOP), 0);
  Transcript kept = Tool("timeout", {"-s", "KILL", "10", "ls", "mnt", "mnt/.versions/HELLO.C"});
  ASSERT_EQ(kill(server_, SIGCONT), 0);
  EXPECT_EQ(kept.out,
            "mnt:\nBIG.DAT\nHELLO.C\nNOTES.TXT\nUTIL.C\n\nmnt/.versions/HELLO.C:\n1\n2\n");

  fs::create_directories(PathOf("src"));
  std::string script = std::string("pomrel=") + POMREL_BINARY + R"sh(
    (while [ ! -e stop ]; do ls mnt mnt/.versions/HELLO.C >/dev/null; done) &
    cd src
    for i in $(seq 3 10); do
      echo "int v$i;" >hello.c
      echo "int n$i;" >n$i.c
      "$pomrel" -LIB=../work.lib -ADD=hello.c >/dev/null 2>&1
      echo "added: $(ls ../mnt/.versions/HELLO.C | sort -n | tr '\n' ' ')"
      "$pomrel" -LIB=../work.lib -DELETE=HELLO.C -VERSION=$i >/dev/null 2>&1
      echo "deleted: $(ls ../mnt/.versions/HELLO.C | tr '\n' ' ')"
      "$pomrel" -LIB=../work.lib -ADD=n$i.c >/dev/null 2>&1
      echo "top: $(ls ../mnt | grep -c "^N$i.C\$")"
    done
    touch ../stop
    wait)sh";
  std::string expected;
  for (int i = 3; i <= 10; ++i) {
    expected += "added: 1 2 " + std::to_string(i) + " \ndeleted: 1 2 \ntop: 1\n";
  }
  Transcript run = Tool("sh", {"-c", script});
  EXPECT_EQ(run.out, expected) << run.err;
}

// A listing read while a change is under way must not leave the kernel keeping the library as it
// was: once the change is made, the next listing shows it, though the mount has had no time to
// look at the change and tell the kernel.
TEST_F(PomutilMount, AListingReadWhileAChangeIsUnderWayKeepsNothingStale) {
  // The library's last change some seconds back, so that the mount trusts its status and lists
  // it without waiting for the writer's lock.
  struct stat made {};
  ASSERT_EQ(stat(PathOf("work.lib").c_str(), &made), 0);
  SleepUntilSettled(made.st_ctime);
  Mount("work.lib");
  ASSERT_EQ(Tool("ls", {"mnt"}).out, "HELLO.C\nNOTES.TXT\nUTIL.C\n");
  // pomrel held for 2 s at its first sync: its journal written, the library not yet.
  fs::create_directories(PathOf("src"));
  Write("src/new.c", "int during;\n");
  pid_t writer =
      StartProgram(AddUnderStrace("new.c", "delay_enter=2000000:when=1"),
                   {.environment = {LeakCheckOffUnderTracer()}, .err_file = PathOf("writer.err")});
  ASSERT_GT(writer, 0);
  ASSERT_TRUE(WaitUntil([&] { return Exists("work.lib-journal"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the mount has heard of it
  EXPECT_EQ(Tool("ls", {"mnt"}).status, 0);  // the library as it was, or once the change is made

  // The mount stopped before the change is made: it has no time to look at it. What is listed
  // is what the kernel kept, unless the kernel asks, and waits.
  ASSERT_GT(server_, 0);
  ASSERT_EQ(kill(server_, SIGSTOP), 0);
  EXPECT_TRUE(WaitForExit(writer, std::chrono::seconds(20)).has_value());
  EXPECT_NE(Read("writer.err").find(kCompleted), std::string::npos) << Read("writer.err");
  // A server that ended meanwhile (stopped, it cannot) would leave the bare folder to list.
  std::optional<int> ended = WaitForExit(server_, std::chrono::milliseconds(0));
  if (ended) server_ = -1;  // nothing is mounted to end
  ASSERT_FALSE(ended) << "the mount ended (status " << ended.value_or(0) << ") before the stop: "
                      << Read("mount.err");
  pid_t lister = StartProgram({"/usr/bin/ls", "mnt"},
                              {.folder = folder(), .out_file = PathOf("listed.txt")});
  ASSERT_GT(lister, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(server_, SIGCONT), 0);
  EXPECT_EQ(WaitForExit(lister, std::chrono::seconds(10)), 0);
  EXPECT_EQ(Read("listed.txt"), "HELLO.C\nNEW.C\nNOTES.TXT\nUTIL.C\n");
}

// A library on a file system whose changes may be made elsewhere, unseen (here: inside another
// mount, a FUSE file system): folders are opened through the mount, and each opening looks at the
// library, so a change shows on the next ls without the watcher.
// The library mounted through a symbolic link from another folder: its changes are made in its
// own folder, and still show on the next ls.
TEST_F(PomutilMount, ALibraryReachedThroughALinkShowsEachChangeAtOnce) {
  fs::create_directory(PathOf("real"));
  fs::rename(PathOf("work.lib"), PathOf("real/work.lib"));
  fs::create_symlink(PathOf("real/work.lib"), PathOf("link.lib"));
  Mount("link.lib");
  ASSERT_EQ(Tool("ls", {"mnt/.versions/HELLO.C"}).out, "1\n2\n");
  fs::create_directories(PathOf("src"));
  Write("src/hello.c", "int linked;\n");
  Transcript add = PomrelIn("src", {"-LIB=" + PathOf("real/work.lib"), "-ADD=hello.c"});
  ASSERT_NE(add.err.find(kCompleted), std::string::npos) << add.err;
  EXPECT_EQ(Tool("ls", {"mnt/.versions/HELLO.C"}).out, "1\n2\n3\n");
}

TEST_F(PomutilMount, ALibraryOnANetworkFileSystemIsLookedAtOnEachOpening) {
  ASSERT_EQ(LIBRARY::Create(PathOf("inner.lib").c_str(), "Inner", nullptr), Result::kOk);
  AddVersion("inner.lib", "one.c", "int one;\n");
  AddVersion("work.lib", "inner.lib", Read("inner.lib"));
  Mount("work.lib");
  fs::create_directory(PathOf("inner"));
  pid_t inner = StartProgram({POMUTIL_BINARY, "mount", "-f", "mnt/INNER.LIB", "inner"},
                             {.folder = folder(), .err_file = PathOf("inner.err")});
  ASSERT_GT(inner, 0);
  ASSERT_TRUE(WaitUntil([&] { return Tool("mountpoint", {"-q", "inner"}).status == 0; }))
      << Read("inner.err");
  EXPECT_EQ(Tool("ls", {"inner"}).out, "ONE.C\n");
  EXPECT_EQ(Tool("ls", {"inner"}).out, "ONE.C\n");

  // Another version of INNER.LIB in the outer library: the file under inner's library is another.
  AddVersion("inner.lib", "two.c", "int two;\n");
  AddVersion("work.lib", "inner.lib", Read("inner.lib"));
  EXPECT_EQ(Tool("ls", {"inner"}).out, "ONE.C\nTWO.C\n");
  EXPECT_EQ(Read("inner/TWO.C"), "int two;\n");
  EXPECT_EQ(Tool("fusermount3", {"-u", "inner"}).status, 0);
  EXPECT_EQ(WaitForExit(inner, std::chrono::seconds(5)), 0) << Read("inner.err");
}

TEST_F(PomutilMount, EveryWriteIsRefusedAsReadOnly) {
  Mount("work.lib");
  std::string file = PathOf("mnt/HELLO.C");
  struct Case {
    const char* what;
    std::function<int()> attempt;
  };
  const Case cases[] = {
      {"open for writing", [&] { return open(file.c_str(), O_WRONLY); }},
      {"create", [&] { return open(PathOf("mnt/NEW.C").c_str(), O_CREAT | O_WRONLY, 0644); }},
      {"create in a folder",
       [&] { return open(PathOf("mnt/.versions/HELLO.C/3").c_str(), O_CREAT | O_WRONLY, 0644); }},
      {"mkdir", [&] { return mkdir(PathOf("mnt/NEW").c_str(), 0755); }},
      {"unlink", [&] { return unlink(file.c_str()); }},
      {"rename", [&] { return rename(file.c_str(), PathOf("mnt/OTHER.C").c_str()); }},
      {"truncate", [&] { return truncate(file.c_str(), 0); }},
      {"chmod", [&] { return chmod(file.c_str(), 0644); }},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(c.attempt(), -1) << c.what;
    EXPECT_EQ(errno, EROFS) << c.what;
  }
  EXPECT_EQ(Read("mnt/HELLO.C"), stored_[1].bytes);
}

TEST_F(PomutilMount, ADamagedVersionReadsAsAnIOErrorAndIsLogged) {
  // A large version is read in pieces (summed in ranges side by side), a small one at once: both
  // are summed before any byte goes.
  StoredVersion big = AddVersion("work.lib", "big.dat", std::string(9 << 20, 'b'));
  Patch("work.lib", stored_[0].offset + kVersionDataOffset, "j");
  Patch("work.lib", big.offset + kVersionDataOffset + big.bytes.size() - 1, "c");
  Mount("work.lib");
  EXPECT_EQ(ReadError(PathOf("mnt/.versions/HELLO.C/1")), EIO);
  EXPECT_EQ(ReadError(PathOf("mnt/.versions/HELLO.C/1")), EIO);
  EXPECT_EQ(ReadError(PathOf("mnt/BIG.DAT")), EIO);
  EXPECT_EQ(ReadError(PathOf("mnt/.classes/RELEASE1/HELLO.C")), EIO);
  EXPECT_EQ(Read("mnt/HELLO.C"), stored_[1].bytes);
  Unmount();
  EXPECT_EQ(WaitForExit(server_, std::chrono::seconds(5)), 0);
  server_ = -1;
  std::string log = Read("mount.err");
  std::string line = "pomutil: " + PathOf("work.lib") +
                     ": version 1 of HELLO.C does not match its checksum: the stored data are "
                     "damaged\n";
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;  // once, however often it is read
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_NE(log.find("version 1 of BIG.DAT does not match its checksum"), std::string::npos);
}

// A version too large for one request is summed in ranges and handed over piece by piece from the
// library's own file: every piece is the stored bytes at its place, wherever a read starts, and
// while another program changes the library between pieces.
TEST_F(PomutilMount, ALargeVersionReadsAsStoredFromAnyPlace) {
  std::string content((std::size_t{9} << 20) + 3, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  AddVersion("work.lib", "big.dat", content);
  Mount("work.lib");
  int descriptor = open(PathOf("mnt/.versions/BIG.DAT/1").c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  auto piece_at = [&](std::size_t at) {
    std::string piece(4096, '\0');
    ssize_t got = pread(descriptor, piece.data(), piece.size(), static_cast<off_t>(at));
    piece.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    return piece;
  };
  for (std::size_t at = 7; at < content.size(); at += std::size_t{3} << 20) {
    AddVersion("work.lib", "new" + std::to_string(at) + ".c", "added\n");
    EXPECT_TRUE(piece_at(at) == content.substr(at, 4096)) << at;
  }
  for (std::size_t at : {content.size() - 5, std::size_t{1} << 20, (std::size_t{5} << 20) - 3}) {
    EXPECT_TRUE(piece_at(at) == content.substr(at, 4096)) << at;
  }
  close(descriptor);
  EXPECT_TRUE(Read("mnt/BIG.DAT") == content);
}

TEST_F(PomutilMount, ALibraryThatBecomesUnreadableFailsCallsUntilItIsBack) {
  Mount("work.lib");
  std::string sound = Read("work.lib");
  Write("work.lib", "this is no library at all, and it is long enough to be read as one....");
  EXPECT_EQ(ReadError(PathOf("mnt/HELLO.C")), EIO);
  struct stat status {};
  EXPECT_EQ(stat(PathOf("mnt/.versions/UTIL.C").c_str(), &status), -1);
  Write("work.lib", sound);
  EXPECT_EQ(Read("mnt/HELLO.C"), stored_[1].bytes);
  EXPECT_NE(Read("mount.err").find("cannot be read now"), std::string::npos);
}

TEST_F(PomutilMount, AChangeCutShortShowsNothingUntilAWriterPutsItBack) {
  Mount("work.lib");
  fs::create_directories(PathOf("src"));
  Write("src/new.c", "int cut_short;\n");
  // pomrel killed at the library's sync (its third) leaves the add half made, its journal beside.
  Transcript killed = RunProgram(AddUnderStrace("new.c", "error=EIO:signal=SIGKILL:when=3"),
                                 {.environment = {LeakCheckOffUnderTracer()}});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  ASSERT_TRUE(Exists("work.lib-journal"));
  EXPECT_EQ(ReadError(PathOf("mnt/HELLO.C")), EIO);
  EXPECT_NE(Tool("ls", {"mnt"}).status, 0);
  EXPECT_NE(Read("mount.err").find("work.lib needs recovery by a program that can write it"),
            std::string::npos)
      << Read("mount.err");
  // pomrel, which may write the file, puts it back; the mount shows the library as it was.
  PomrelIn(".", {"-LIB=" + PathOf("work.lib"), "-LIST=report.txt"});
  ASSERT_FALSE(Exists("work.lib-journal"));
  EXPECT_EQ(Tool("ls", {"mnt"}).out, "HELLO.C\nNOTES.TXT\nUTIL.C\n");
  EXPECT_EQ(Read("mnt/HELLO.C"), stored_[1].bytes);
}

// A writer that keeps the library locked in the middle of a change (held at its library's sync)
// makes the mount's calls fail as busy once the lock wait runs out, never hang until it ends.
TEST_F(PomutilMount, AWriterHoldingTheLockMakesCallsBusyNotHung) {
  Mount("work.lib", {}, {{"POMREL_LOCK_WAIT_MS", "300"}});
  fs::create_directories(PathOf("src"));
  Write("src/new.c", "int held;\n");
  pid_t writer = StartProgram(AddUnderStrace("new.c", "delay_enter=6000000:when=3"),
                              {.environment = {LeakCheckOffUnderTracer()}});
  ASSERT_GT(writer, 0);
  ASSERT_TRUE(WaitUntil([&] { return Exists("work.lib-journal"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the library written by now
  auto start = std::chrono::steady_clock::now();
  Transcript busy = Tool("ls", {"mnt"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_NE(busy.err.find("Device or resource busy"), std::string::npos) << busy.err;
  EXPECT_TRUE(WaitForExit(writer, std::chrono::seconds(30)).has_value());
  EXPECT_EQ(Tool("ls", {"mnt"}).out, "HELLO.C\nNEW.C\nNOTES.TXT\nUTIL.C\n");
}

TEST_F(PomutilMount, APasswordIsAskedForOnceBeforeMounting) {
  MakeWorkLibrary("locked.lib", "secret");
  Transcript refused = Pomutil({"mount", "-f", "locked.lib", "mnt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("the library has a password"), std::string::npos) << refused.err;
  Transcript wrong = Pomutil({"mount", "-f", "locked.lib", "mnt", "--password", "guess"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("wrong password"), std::string::npos) << wrong.err;
  EXPECT_FALSE(Mounted());

  Mount("locked.lib", {}, {{"POMREL_PASSWORD", "secret"}});
  EXPECT_EQ(Read("mnt/HELLO.C"), stored_[1].bytes);
  Unmount();
  ASSERT_EQ(WaitForExit(server_, std::chrono::seconds(5)), 0);
  Mount("locked.lib", {"--password", "secret"});
  EXPECT_EQ(Read("mnt/UTIL.C"), stored_[2].bytes);
}

// The pids of this process's children.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

TEST_F(PomutilMount, DetachesOnceMountedAndUnmountLeavesNoProcess) {
  // The detached server is this test's child, so that its end can be waited for.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Transcript mount = Pomutil({"mount", "work.lib", "mnt"});
  EXPECT_EQ(mount.status, 0) << mount.err;
  EXPECT_TRUE(Mounted());  // already when the command returns
  std::vector<pid_t> servers = Children();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(Read("mnt/NOTES.TXT"), stored_[3].bytes);

  Transcript unmount = Pomutil({"unmount", "mnt"});
  EXPECT_EQ(unmount.status, 0) << unmount.err;
  EXPECT_FALSE(Mounted());
  EXPECT_EQ(WaitForExit(servers[0], std::chrono::seconds(5)), 0);
  EXPECT_TRUE(Children().empty());
  prctl(PR_SET_CHILD_SUBREAPER, 0);

  Transcript again = Pomutil({"unmount", "mnt"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("pomutil: mnt: cannot be unmounted"), std::string::npos) << again.err;
}

}  // namespace
