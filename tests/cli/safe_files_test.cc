// Hostile and unusual files in the working folder, met by the real pomrel: outputs never written
// through a planted link, nothing waiting on a FIFO or device, an old file kept whole when a
// rewrite is killed.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/call_trace.h"
#include "tests/support/files.h"
#include "tests/support/pomrel_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporaryMark = ".pomrel-incomplete-";
constexpr const char* kStrace = "/usr/bin/strace";

// T.LIB holds A.C ("alpha\n"), in group G and, as version 1, in class C. A folder beside the
// test's folder stands for the rest of the machine: a victim file lives there.
class SafeFilesTest : public PomrelFolder {
 protected:
  void SetUp() override {
    CreateLibrary("T.LIB");
    AddVersion("T.LIB", "a.c", "alpha\n");
    fs::remove(PathOf("a.c"));
    RunOk({"-LIB=T.LIB", "-ADD_GROUP=G"});
    RunOk({"-LIB=T.LIB", "-ADD_TO_GROUP=a.c", "-GROUP=G"});
    RunOk({"-LIB=T.LIB", "-ADD_CLASS=C", "-GROUP=G"});
    RunOk({"-LIB=T.LIB", "-ADD_TO_CLASS=a.c", "-VERSION=1", "-CLASS=C"});
    outside_ = folder() + "-outside";
    fs::create_directory(outside_);
    library_ = Read("T.LIB");
  }
  void TearDown() override { fs::remove_all(outside_); }

  std::string Outside(const std::string& name) const { return outside_ + "/" + name; }
  bool IsLink(const std::string& name) const { return fs::is_symlink(PathOf(name)); }

  // Whether pomrel can be run under strace here; tests of system calls that fail skip without it.
  static bool HasStrace() { return access(kStrace, X_OK) == 0; }
  // pomrel -LIB=T.LIB with the arguments, under strace with each of its options (fault injections,
  // a trace); strace's own output goes to trace_log.
  Transcript RunTraced(const std::vector<std::string>& options,
                       const std::vector<std::string>& arguments, const std::string& input,
                       const std::string& trace_log = "/dev/null") {
    std::vector<std::string> command = {kStrace, "-f", "-o", trace_log};
    for (const std::string& option : options) command.insert(command.end(), {"-e", option});
    command.insert(command.end(), {POMREL_BINARY, "-LIB=T.LIB"});
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildOptions run = CommandLineRun(folder(), input);
    run.environment.push_back(LeakCheckOffUnderTracer());  // the other tests check leaks
    return RunProgram(command, run);
  }

  // Names in the folder that a replacement left behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder())) {
      std::string name = entry.path().filename().string();
      if (name.find(kTemporaryMark) != std::string::npos) found.push_back(name);
    }
    return found;
  }

  // Which write of a run of the arguments under strace with options (from 1) is its third into a
  // file of the folder, from a trace of that run; 0 when there is none. Found, not counted from
  // the start: a sanitized build writes to pipes of its own between the banner and the file.
  int ThirdWriteIntoFolder(std::vector<std::string> options,
                           const std::vector<std::string>& arguments, const std::string& input) {
    const std::string trace = Outside("writes");
    options.insert(options.end(), {"trace=write", "decode-fds=path"});
    RunTraced(options, arguments, input, trace);
    return CallNumber(trace, "write", "<" + fs::canonical(folder()).string() + "/", 3);
  }

  std::string outside_;
  std::string library_;
};

// ---------------------------------------------------------------- outputs and links

struct LinkCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* target;  // planted in the folder as a link to a file outside
  bool dangling;       // the link points at a name outside that does not exist
  bool asks;           // the overwrite question comes first
  const char* answer;
  bool replaces;     // the link gives way to a regular file
  bool completes;    // the completion line follows
  const char* text;  // found in the new file
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class OutputLinkTest : public SafeFilesTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(OutputLinkTest, TheLinkIsReplacedAndWhatItPointsToIsUntouched) {
  const LinkCase& c = GetParam();
  if (!c.dangling) std::ofstream(Outside("victim"), std::ios::binary) << "victim\n";
  fs::create_symlink(Outside("victim"), PathOf(c.target));
  std::vector<std::string> arguments = c.arguments;
  if (!arguments[0].starts_with("-CREATE=")) arguments.insert(arguments.begin(), "-LIB=T.LIB");

  Transcript run = RunOk(arguments, c.answer);
  EXPECT_EQ(run.out.find(kOverwriteFile) != std::string::npos ||
                run.out.find("already exists - overwrite") != std::string::npos,
            c.asks)
      << run.out;
  EXPECT_EQ(run.err, c.completes ? kCompleted : "");
  if (c.dangling) {
    EXPECT_FALSE(fs::exists(Outside("victim")));
  } else {
    EXPECT_EQ(ReadFile(Outside("victim")), "victim\n");
  }
  EXPECT_EQ(IsLink(c.target), !c.replaces);
  if (c.replaces) {
    EXPECT_NE(Read(c.target).find(c.text), std::string::npos) << Read(c.target);
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutput, OutputLinkTest,
    ::testing::Values(
        LinkCase{
            "extract_answered_y", {"-EXTRACT=a.c"}, "A.C", false, true, "y", true, true, "alpha\n"},
        LinkCase{"extract_answered_n", {"-EXTRACT=a.c"}, "A.C", false, true, "n", false, false, ""},
        LinkCase{"extract_over_a_dangling_link",
                 {"-EXTRACT=a.c"},
                 "A.C",
                 true,
                 true,
                 "y",
                 true,
                 true,
                 "alpha\n"},
        LinkCase{
            "extract_group", {"-EXTRACT_GROUP=G"}, "A.C", false, false, "", true, true, "alpha\n"},
        LinkCase{
            "extract_class", {"-EXTRACT_CLASS=C"}, "A.C", false, false, "", true, true, "alpha\n"},
        LinkCase{"report",
                 {"-LIST=rep.txt"},
                 "rep.txt",
                 false,
                 false,
                 "",
                 true,
                 true,
                 "Library T.LIB \n"},
        LinkCase{"compress_to_a_dangling_link",
                 {"-COMPRESS=new.lib"},
                 "new.lib",
                 true,
                 true,
                 "y",
                 true,
                 true,
                 "TIVRASK"},
        LinkCase{"create_over_a_link",
                 {"-CREATE=new.lib"},
                 "new.lib",
                 false,
                 true,
                 "y",
                 true,
                 false,
                 "TIVRASK"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- targets that are no files

// What a special target is made of, in the folder or elsewhere; empty when this machine cannot
// make it.
struct SpecialTarget {
  const char* kind;
  bool (*make)(const std::string& path);
};

bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }
bool MakeZeroDevice(const std::string& path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}

TEST_F(SafeFilesTest, ADirectoryFifoOrDeviceAsTargetIsRefusedAtOnceAndLeftAsItWas) {
  const SpecialTarget kinds[] = {
      {"directory", MakeDirectory}, {"FIFO", MakeFifo}, {"device", MakeZeroDevice}};
  struct Command {
    std::vector<std::string> arguments;
    const char* target;
    bool names_it;  // the refusal names the target; group extraction fails without a line
  };
  const Command commands[] = {{{"-EXTRACT=a.c"}, "A.C", true},
                              {{"-EXTRACT_GROUP=G"}, "A.C", false},
                              {{"-EXTRACT_CLASS=C"}, "A.C", false},
                              {{"-LIST=rep.txt"}, "rep.txt", true},
                              {{"-COMPRESS=new.lib"}, "new.lib", true}};
  for (const SpecialTarget& kind : kinds) {
    for (const Command& command : commands) {
      SCOPED_TRACE(std::string(kind.kind) + " as " + command.arguments[0]);
      if (!kind.make(PathOf(command.target))) {
        std::cout << "cannot make a " << kind.kind << " here: case left out\n";
        continue;
      }
      auto before = fs::symlink_status(PathOf(command.target)).type();
      std::vector<std::string> arguments = {"-LIB=T.LIB"};
      arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
      Transcript run = RunOk(arguments, "y");
      EXPECT_EQ(run.out.find(kOverwriteFile), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find(kCompleted), std::string::npos) << run.err;
      if (command.names_it) {
        EXPECT_EQ(run.err,
                  std::string(command.target) + " is not a regular file - not overwritten \n");
      }
      EXPECT_EQ(fs::symlink_status(PathOf(command.target)).type(), before);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      fs::remove(PathOf(command.target));
    }
  }
  // A device elsewhere, named by its path.
  for (const char* keyword : {"-LIST=", "-COMPRESS="}) {
    Transcript run = RunOk({"-LIB=T.LIB", std::string(keyword) + "/dev/zero"}, "y");
    EXPECT_EQ(run.err, "/dev/zero is not a regular file - not overwritten \n") << keyword;
  }
}

// ---------------------------------------------------------------- inputs that are no files

TEST_F(SafeFilesTest, ALibraryOrAFileToAddThatIsNoRegularFileIsRefusedWithoutWaiting) {
  ASSERT_TRUE(MakeFifo(PathOf("fifo")));
  ASSERT_TRUE(MakeDirectory(PathOf("folder")));
  for (const char* library : {"fifo", "/dev/zero", "folder"}) {
    Transcript run = RunOk({std::string("-LIB=") + library, "-LIST=rep.txt"});
    EXPECT_EQ(run.out, kBanner) << library;
    EXPECT_EQ(run.err, std::string(" ") + library + " is not a Library ... \n");
    EXPECT_FALSE(Exists("rep.txt")) << library;
  }
  for (const char* source : {"fifo", "/dev/zero", "folder"}) {
    Transcript run = RunOk({"-LIB=T.LIB", std::string("-ADD=") + source});
    EXPECT_EQ(run.out, std::string(kBanner) + "*** Add " + source +
                           " to Library T.LIB \n*** Error *** Status code = [9]\n");
    EXPECT_EQ(run.err, "") << source;
    EXPECT_EQ(Read("T.LIB"), library_) << source;
  }
}

// ---------------------------------------------------------------- libraries by their modes

struct ModeCase {
  const char* name;
  mode_t mode;  // of T.LIB, for the user pomrel runs as
  std::vector<std::string> arguments;
  const char* answer;
  std::string out;  // after the banner
  std::string err;
  const char* written;  // a file the command writes, or null
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class LibraryModeTest : public SafeFilesTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LibraryModeTest, ReadingWorksAndChangingStopsWithOneLine) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no way to run pomrel without root's rights";
  const ModeCase& c = GetParam();
  Write("b.c", "beta\n");
  ASSERT_EQ(chmod(PathOf("T.LIB").c_str(), c.mode), 0);
  Transcript run = RunUnprivileged(c.arguments, c.answer);
  EXPECT_EQ(run.out, kBanner + c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(Read("T.LIB"), library_);
  if (c.written != nullptr) {
    EXPECT_TRUE(Exists(c.written)) << c.written;
  }
}

const std::string kReadOnly = " T.LIB is read-only - nothing changed ... \n";

INSTANTIATE_TEST_SUITE_P(
    ReadOnlyAndWriteOnly, LibraryModeTest,
    ::testing::Values(
        ModeCase{"read_only_list",
                 0444,
                 {"-LIB=T.LIB", "-LIST=rep.txt"},
                 "",
                 "*** List modules in Library T.LIB \n",
                 kCompleted,
                 "rep.txt"},
        ModeCase{"read_only_extract",
                 0444,
                 {"-LIB=T.LIB", "-EXTRACT=a.c"},
                 "",
                 "*** Extract a.c from Library T.LIB \n",
                 kCompleted,
                 "A.C"},
        ModeCase{"read_only_extract_class",
                 0444,
                 {"-LIB=T.LIB", "-EXTRACT_CLASS=C"},
                 "",
                 "*** Extract class C from Library T.LIB \n",
                 kCompleted,
                 "A.C"},
        ModeCase{"read_only_compress",
                 0444,
                 {"-LIB=T.LIB", "-COMPRESS=new.lib"},
                 "",
                 "*** Compress Library T.LIB \n",
                 kCompleted,
                 "new.lib"},
        ModeCase{"read_only_add", 0444, {"-LIB=T.LIB", "-ADD=b.c"}, "", "", kReadOnly, nullptr},
        ModeCase{
            "read_only_delete", 0444, {"-LIB=T.LIB", "-DELETE=a.c"}, "", "", kReadOnly, nullptr},
        ModeCase{"read_only_add_group",
                 0444,
                 {"-LIB=T.LIB", "-ADD_GROUP=H"},
                 "",
                 "",
                 kReadOnly,
                 nullptr},
        ModeCase{"read_only_remove_from_group",
                 0444,
                 {"-LIB=T.LIB", "-REMOVE_FROM_GROUP=a.c", "-GROUP=G"},
                 "",
                 "",
                 kReadOnly,
                 nullptr},
        ModeCase{"read_only_add_to_class",
                 0444,
                 {"-LIB=T.LIB", "-ADD_TO_CLASS=a.c", "-VERSION=1", "-CLASS=C"},
                 "",
                 "",
                 kReadOnly,
                 nullptr},
        ModeCase{"write_only_create_asks",
                 0200,
                 {"-CREATE=T.LIB"},
                 "n",
                 "*** Create a new Library T.LIB \nLibrary already exists - overwrite ? [ y/n ] ",
                 "",
                 nullptr},
        ModeCase{"write_only_list",
                 0200,
                 {"-LIB=T.LIB", "-LIST=rep.txt"},
                 "",
                 "",
                 " T.LIB is not a Library ... \n",
                 nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- checksums

// A byte of A.C's stored data flipped: every extraction still writes the data, reports the version
// and prints no completion line; compress copies the damage with the stored checksum, so an
// extraction from the copy reports it again.
TEST_F(SafeFilesTest, ADamagedVersionIsWrittenAndReportedAndStaysDetectableAfterCompress) {
  std::string bytes = library_;
  std::size_t data = bytes.find("alpha\n");
  ASSERT_NE(data, std::string::npos);
  bytes[data] = 'A';
  Write("T.LIB", bytes);
  const std::string damaged = "A.C version 1 does not match its checksum - written as stored \n";
  struct Extraction {
    std::string library;
    std::string argument;
    std::string progress;
  };
  const Extraction extractions[] = {
      {"T.LIB", "-EXTRACT=a.c", "*** Extract a.c from Library T.LIB \n"},
      {"T.LIB", "-EXTRACT_GROUP=G", "*** Extract group G from Library T.LIB \n"},
      {"T.LIB", "-EXTRACT_CLASS=C", "*** Extract class C from Library T.LIB \n"},
  };
  for (const Extraction& e : extractions) {
    fs::remove(PathOf("A.C"));
    Transcript run = RunOk({"-LIB=" + e.library, e.argument});
    EXPECT_EQ(run.out, kBanner + e.progress + damaged);
    EXPECT_EQ(run.err, "") << e.argument;
    EXPECT_EQ(Read("A.C"), "Alpha\n") << e.argument;
  }

  Transcript compressed = RunOk({"-LIB=T.LIB", "-COMPRESS=new.lib"});
  EXPECT_EQ(compressed.out, std::string(kBanner) + "*** Compress Library T.LIB \n" +
                                "A.C version 1 does not match its checksum - copied as stored \n");
  EXPECT_EQ(compressed.err, "");
  std::string copy = Read("new.lib");
  std::size_t copied = copy.find("Alpha\n");
  ASSERT_NE(copied, std::string::npos);
  EXPECT_EQ(copy.substr(copied + 6, 4), bytes.substr(data + 6, 4)) << "the stored checksum";
  fs::remove(PathOf("A.C"));
  Transcript again = RunOk({"-LIB=new.lib", "-EXTRACT=a.c"});
  EXPECT_EQ(again.out, std::string(kBanner) + "*** Extract a.c from Library new.lib \n" + damaged);
  EXPECT_EQ(again.err, "");

  // The same library sound again: no line, and the completion line.
  Write("T.LIB", library_);
  for (const char* argument : {"-EXTRACT_GROUP=G", "-COMPRESS=sound.lib"}) {
    Transcript run = RunOk({"-LIB=T.LIB", argument});
    EXPECT_EQ(run.out.find("checksum"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, kCompleted) << argument;
  }
}

// ---------------------------------------------------------------- a kill during a rewrite

// pomrel under strace, killed at the chosen system call: the old target is whole, and at most the
// temporary file is left, its name saying what it is.
TEST_F(SafeFilesTest, AKillDuringARewriteLeavesTheOldTargetWhole) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  AddVersion("T.LIB", "big.c", std::string(3 << 20, 'b'));
  fs::remove(PathOf("big.c"));
  struct Rewrite {
    std::vector<std::string> arguments;
    const char* target;
    const char* kill_at;  // strace's fault injection; empty: at the third write into the target
  };
  const Rewrite rewrites[] = {
      {{"-EXTRACT=big.c"}, "BIG.C", ""},
      {{"-COMPRESS=new.lib"}, "new.lib", ""},
      {{"-LIST=rep.txt"}, "rep.txt", "inject=rename,renameat,renameat2:signal=KILL"},
  };
  for (const Rewrite& rewrite : rewrites) {
    SCOPED_TRACE(rewrite.arguments[0]);
    std::string kill_at = rewrite.kill_at;
    if (kill_at.empty()) {
      Write(rewrite.target, "the old file\n");
      int write = ThirdWriteIntoFolder({}, rewrite.arguments, "y");
      ASSERT_GT(write, 0) << "the target is not written here";
      kill_at = "inject=write:signal=KILL:when=" + std::to_string(write);
    }
    Write(rewrite.target, "the old file\n");
    Transcript run = RunTraced({kill_at}, rewrite.arguments, "y");
    EXPECT_NE(run.status, 1) << "pomrel was not killed: " << run.out << run.err;
    if (rewrite.kill_at[0] == '\0') {
      EXPECT_TRUE(run.out.ends_with(kOverwriteFile)) << "not killed while it wrote: " << run.out;
    }
    EXPECT_EQ(Read(rewrite.target), "the old file\n");
    std::vector<std::string> left = Leftovers();
    ASSERT_LE(left.size(), 1u);
    if (!left.empty()) {
      EXPECT_TRUE(left[0].starts_with(std::string(rewrite.target) + kTemporaryMark)) << left[0];
      EXPECT_EQ(left[0].size(), std::strlen(rewrite.target) + std::strlen(kTemporaryMark) + 6)
          << left[0];
      fs::remove(PathOf(left[0]));
    }
  }
}

// ---------------------------------------------------------------- a failure as an output is put in
// place

// An extraction of BIG.C under strace with one system call failed, or the process killed there.
struct PlacementFault {
  const char* name;
  bool old_target;    // an old BIG.C is there, and the question is answered y
  bool named_first;   // the folder makes no unnamed file (O_TMPFILE refused): a named one serves
  const char* fault;  // strace's fault injection (of a write: its action alone); empty for none
  std::size_t leftovers_max;  // files a kill may leave under a temporary name
};

// A write of the output that fails or is killed: the write is found in a run without faults.
constexpr const char* kKilledWhileWritten = "write:signal=KILL";
constexpr const char* kWriteFails = "write:error=ENOSPC";
constexpr const char* kRenameFails = "inject=rename,renameat,renameat2:error=EIO";

TEST_F(SafeFilesTest, AFailureAsAnOutputIsPutInPlaceLeavesNoPartOfIt) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  const std::string big(3 << 20, 'b');
  AddVersion("T.LIB", "big.c", big);
  fs::remove(PathOf("big.c"));
  const PlacementFault faults[] = {
      {"new target, killed while written", false, false, kKilledWhileWritten, 0},
      {"new target, a write fails", false, false, kWriteFails, 0},
      {"new target, naming it fails", false, false, "inject=linkat:error=ENOSPC", 0},
      {"new target, killed as it is named", false, false, "inject=linkat:signal=KILL", 0},
      {"old target replaced", true, false, "", 0},
      {"old target, killed while written", true, false, kKilledWhileWritten, 0},
      {"old target, the rename fails", true, false, kRenameFails, 0},
      {"no unnamed file, new target", false, true, "", 0},
      {"no unnamed file, a write fails", false, true, kWriteFails, 0},
      {"no unnamed file, killed while written", false, true, kKilledWhileWritten, 1},
      {"no unnamed file, old target, the rename fails", true, true, kRenameFails, 0},
  };
  const std::string trace = Outside("trace");
  for (const PlacementFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    auto reset = [&] {
      if (fault.old_target) Write("BIG.C", "the old file\n");
      if (!fault.old_target) fs::remove(PathOf("BIG.C"));
    };
    const std::string answer = fault.old_target ? "y" : "";
    std::vector<std::string> options;
    if (fault.named_first) {
      reset();
      RunTraced({"trace=openat"}, {"-EXTRACT=big.c"}, answer, trace);
      int open = CallNumber(trace, "openat", "O_TMPFILE");
      ASSERT_GT(open, 0) << "no unnamed file is made here";
      options.push_back("inject=openat:error=EOPNOTSUPP:when=" + std::to_string(open));
    }
    const std::string effect = fault.fault;
    if (effect.starts_with("write:")) {
      reset();
      int write = ThirdWriteIntoFolder(options, {"-EXTRACT=big.c"}, answer);
      ASSERT_GT(write, 0) << "BIG.C is not written here";
      options.push_back("inject=" + effect + ":when=" + std::to_string(write));
    } else if (!effect.empty()) {
      options.push_back(effect);
    }
    reset();

    Transcript run = RunTraced(options, {"-EXTRACT=big.c"}, answer, trace);
    if (effect.empty()) {
      EXPECT_EQ(run.err, kCompleted);
      EXPECT_TRUE(Read("BIG.C") == big) << "BIG.C is not the member's " << big.size() << " bytes";
    } else {
      if (effect.find("KILL") != std::string::npos) {
        EXPECT_NE(run.status, 1) << "pomrel was not killed: " << run.out << run.err;
      } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "");  // no completion line
      }
      if (fault.old_target) {
        EXPECT_EQ(Read("BIG.C"), "the old file\n");
      } else {
        EXPECT_FALSE(Exists("BIG.C"));
      }
    }
    if (fault.named_first) {
      // The file was named before it was written: an exclusive create, and no link.
      std::string log = ReadFile(trace);
      EXPECT_NE(log.find("\"BIG.C.pomrel-incomplete-"), std::string::npos) << log;
      EXPECT_EQ(log.find("linkat("), std::string::npos) << log;
    }
    std::vector<std::string> left = Leftovers();
    EXPECT_LE(left.size(), fault.leftovers_max);
    for (const std::string& name : left) {
      EXPECT_TRUE(name.starts_with(std::string("BIG.C") + kTemporaryMark)) << name;
      fs::remove(PathOf(name));
    }
  }
}

// A new library is synced before it gets its name and again after (so that the disk holds the
// link in the file's own record too), then its folder: a failure of the sync after the name leaves
// no new library, and an old one whole.
TEST_F(SafeFilesTest, ACompressWhoseSyncAfterTheNameFailsLeavesNoNewLibrary) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  for (bool old_target : {false, true}) {
    SCOPED_TRACE(old_target ? "over an old file" : "a new file");
    if (old_target) Write("new.lib", "the old file\n");
    Transcript run = RunTraced({"inject=fdatasync:error=EIO:when=2"}, {"-COMPRESS=new.lib"},
                               old_target ? "y" : "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.find(kCompleted), std::string::npos) << run.err;
    if (old_target) {
      EXPECT_EQ(Read("new.lib"), "the old file\n");
    } else {
      EXPECT_FALSE(Exists("new.lib"));
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
