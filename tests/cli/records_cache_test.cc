// The records cache as pomrel's users meet it: a cached open shows what the file holds, whatever
// changed the file since the cache was written and whatever became of the cache file itself.
#include "engine/storage/records_cache.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/file_system.h"
#include "tests/support/call_trace.h"
#include "tests/support/change_times.h"
#include "tests/support/files.h"
#include "tests/support/pomrel_folder.h"

namespace {

namespace fs = std::filesystem;

class RecordsCacheTest : public PomrelFolder {
 protected:
  void SetUp() override {
    if (!ExactChangeTimes(folder()))
      GTEST_SKIP() << "coarse change times: the cache seldom settles";
    Write("no-cache", "");  // a file where a folder should be: no cache can be made there
    UseCache(true);
    CreateLibrary("T.LIB");
    for (const char* member : {"ALPHA.C", "BETA.C"}) {
      AddVersion("T.LIB", member, std::string(3000, member[0]) + "\n");
      AddVersion("T.LIB", member, std::string(5000, member[1]) + "\n");
    }
    RunOk({"-LIB=T.LIB", "-ADD_GROUP=TOOLS"});
    RunOk({"-LIB=T.LIB", "-DELETE=BETA.C", "-VERSION=1"});
  }

  void UseCache(bool on) { environment_ = {{"XDG_CACHE_HOME", PathOf(on ? "cache" : "no-cache")}}; }
  std::string CachedReport() {
    UseCache(true);
    return Report("T.LIB");
  }
  std::string FileReport() {
    UseCache(false);
    std::string report = Report("T.LIB");
    UseCache(true);
    return report;
  }
  std::string CacheFolder() const { return PathOf("cache/pomrel"); }
  // The cache file of T.LIB as it stands; empty when there is none.
  std::string CacheFile() const { return CachePath(RecordsCache::NameOf); }
  // The changes file beside it; empty when there is none.
  std::string ChangesFile() const { return CachePath(RecordsCache::ChangesNameOf); }
  // The file of T.LIB as it stands that name_of names in the cache folder; empty when none.
  std::string CachePath(std::string (*name_of)(const FileIdentity&)) const {
    FileStatus library = DefaultFileSystem()->StatusOf(PathOf("T.LIB").c_str());
    std::string path = CacheFolder() + "/" + name_of(library.identity);
    return fs::exists(fs::symlink_status(path)) ? path : "";
  }
  // Flips one bit of the byte in the middle of the file at path.
  static void FlipMiddleByte(const std::string& path) {
    std::string bytes = ReadFile(path);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
    WriteFile(path, bytes);
  }
  // Whether the cache holds an image of T.LIB as it stands now.
  bool CacheIsOfTheLibrary() const {
    FileStatus now = DefaultFileSystem()->StatusOf(PathOf("T.LIB").c_str());
    return RecordsCache(CacheFolder()).Read(now) != nullptr;
  }
  // Rewrites the cache, for the library as it stands, with the member name ALPHA.C spelled
  // OMEGA.C wherever the image holds it: a report that shows OMEGA.C was read from the cache.
  void ForgeCache() {
    std::string bytes = ReadFile(CacheFile());
    auto image =
        RecordsImage::Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ASSERT_NE(image, nullptr);
    std::string library = Read("T.LIB");
    for (auto at = library.find("ALPHA.C"); at != std::string::npos;
         at = library.find("ALPHA.C", at + 1)) {
      image->Patch(static_cast<std::int64_t>(at), reinterpret_cast<const unsigned char*>("OMEGA"),
                   5);
    }
    WriteFile(CacheFile(), image->Encode());
    ASSERT_EQ(::chmod(CacheFile().c_str(), 0600), 0);
  }
};

TEST_F(RecordsCacheTest, ACachedOpenShowsWhatAnOpenOfTheFileShows) {
  std::string from_file = FileReport();
  ASSERT_NE(from_file.find("ALPHA.C"), std::string::npos);
  EXPECT_EQ(CachedReport(), from_file);
  ASSERT_NE(CacheFile(), "");
  EXPECT_TRUE(CacheIsOfTheLibrary());
  struct stat info;
  ASSERT_EQ(::stat(CacheFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(CacheFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(CachedReport(), from_file);
}

// Each change pomrel makes leaves the cache of the library as it now stands, and the next open
// shows the change.
TEST_F(RecordsCacheTest, EveryChangeLeavesACacheOfTheLibraryAsItStands) {
  std::vector<std::vector<std::string>> changes = {
      {"-ADD=ALPHA.C"},
      {"-ADD_TO_GROUP=ALPHA.C", "-GROUP=TOOLS"},
      {"-DESC=Another description"},
      {"-DELETE=ALPHA.C", "-VERSION=1"},
      {"-ADD_GROUP=MORE"},
  };
  Write("ALPHA.C", "a third version\n");
  for (const auto& change : changes) {
    std::vector<std::string> arguments = {"-LIB=T.LIB"};
    arguments.insert(arguments.end(), change.begin(), change.end());
    RunOk(arguments);
    EXPECT_TRUE(CacheIsOfTheLibrary()) << change[0];
    EXPECT_EQ(CachedReport(), FileReport()) << change[0];
  }
}

// A cache is trusted only from a folder and a file of the user's own that no one else may write,
// and never through a link; the forged cache shows when it is trusted.
TEST_F(RecordsCacheTest, ACacheIsTrustedOnlyFromTheUsersOwnFolderAndFile) {
  const passwd* nobody = getpwnam("nobody");
  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const std::string& file)> stage;
    bool trusted;
    bool needs_root;
  } cases[] = {
      {"the user's own, 0600", [](const std::string&, const std::string&) {}, true, false},
      {"a file others may write (0666)",
       [](const std::string&, const std::string& file) { ::chmod(file.c_str(), 0666); }, false,
       false},
      {"a folder others may write (0777)",
       [](const std::string& folder, const std::string&) { ::chmod(folder.c_str(), 0777); }, false,
       false},
      {"a file of another user",
       [nobody](const std::string&, const std::string& file) {
         ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
       },
       false, true},
      {"a folder of another user",
       [nobody](const std::string& folder, const std::string&) {
         ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
       },
       false, true},
      {"a link to a forged file",
       [](const std::string&, const std::string& file) {
         fs::rename(file, file + ".forged");
         fs::create_symlink(file + ".forged", file);
       },
       false, false},
  };
  std::string truth = FileReport();
  for (const Case& c : cases) {
    if (c.needs_root && (geteuid() != 0 || nobody == nullptr)) continue;
    fs::remove_all(CacheFolder());
    CachedReport();  // warms the cache
    ASSERT_NE(CacheFile(), "") << c.what;
    std::string file = CacheFile();
    ForgeCache();
    c.stage(CacheFolder(), file);
    std::string report = CachedReport();
    EXPECT_EQ(report.find("OMEGA.C") != std::string::npos, c.trusted) << c.what;
    if (!c.trusted) {
      EXPECT_EQ(report, truth) << c.what;
    }
  }
}

// Whatever changed the library since its cache was written, by whatever program, even within the
// same second and keeping its length, the next cached open shows the file as it stands.
TEST_F(RecordsCacheTest, AChangeTheCacheDidNotFollowIsSeen) {
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a membership changed in place by a program that writes no cache",
       [this] {
         auto size = fs::file_size(PathOf("T.LIB"));
         UseCache(false);
         RunOk({"-LIB=T.LIB", "-ADD_TO_GROUP=BETA.C", "-GROUP=TOOLS"});
         UseCache(true);
         EXPECT_EQ(fs::file_size(PathOf("T.LIB")), size) << "not changed in place";
       }},
      {"a backup put back (cp -p)",
       [this] {
         fs::copy_file(PathOf("T.LIB"), PathOf("BACKUP"), fs::copy_options::overwrite_existing);
         RunOk({"-LIB=T.LIB", "-DESC=Changed after the backup"});
         CachedReport();  // the cache now shows the change
         ASSERT_EQ(RunProgram({"cp", "-p", PathOf("BACKUP"), PathOf("T.LIB")}).status, 0);
       }},
      {"a backup of the same length put back under the times of the library it replaces",
       [this] {
         std::string backup = Read("T.LIB");
         RunOk({"-LIB=T.LIB", "-ADD_TO_GROUP=BETA.C", "-GROUP=TOOLS"});
         CachedReport();
         struct stat changed;
         ASSERT_EQ(::stat(PathOf("T.LIB").c_str(), &changed), 0);
         ASSERT_EQ(static_cast<std::size_t>(changed.st_size), backup.size());
         Write("T.LIB", backup);
         timespec times[2] = {changed.st_atim, changed.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, PathOf("T.LIB").c_str(), times, 0), 0);
       }},
      {"another library renamed over it",
       [this] {
         fs::copy_file(PathOf("T.LIB"), PathOf("OTHER.LIB"));
         UseCache(false);
         RunOk({"-LIB=OTHER.LIB", "-ADD_GROUP=ELSEWHERE"});
         UseCache(true);
         fs::rename(PathOf("OTHER.LIB"), PathOf("T.LIB"));
       }},
      {"the library read through a hard link",
       [this] {
         fs::create_hard_link(PathOf("T.LIB"), PathOf("LINK.LIB"));
         fs::remove(PathOf("T.LIB"));
         fs::rename(PathOf("LINK.LIB"), PathOf("T.LIB"));
       }},
      {"the cache file cut short",
       [this] { fs::resize_file(CacheFile(), fs::file_size(CacheFile()) / 2); }},
      {"a byte of the cache file flipped", [this] { FlipMiddleByte(CacheFile()); }},
      {"the changes file cut short",
       [this] {
         RunOk({"-LIB=T.LIB", "-ADD_GROUP=CUT"});
         ASSERT_NE(ChangesFile(), "");
         fs::resize_file(ChangesFile(), fs::file_size(ChangesFile()) - 1);
       }},
      {"a byte of the changes file flipped",
       [this] {
         RunOk({"-LIB=T.LIB", "-ADD_GROUP=FLIPPED"});
         ASSERT_NE(ChangesFile(), "");
         FlipMiddleByte(ChangesFile());
       }},
      {"the changes file gone",
       [this] {
         RunOk({"-LIB=T.LIB", "-ADD_GROUP=GONE"});
         ASSERT_NE(ChangesFile(), "");
         fs::remove(ChangesFile());
       }},
      {"a changes file of an earlier records file put back",
       [this] {
         RunOk({"-LIB=T.LIB", "-ADD_GROUP=EARLIER"});
         ASSERT_NE(ChangesFile(), "");
         std::string earlier = ReadFile(ChangesFile());
         fs::remove(ChangesFile());
         CachedReport();  // a miss: the records file is written whole again
         RunOk({"-LIB=T.LIB", "-ADD_GROUP=LATER"});
         WriteFile(ChangesFile(), earlier);
       }},
  };
  for (const Case& c : cases) {
    CachedReport();
    ASSERT_NE(CacheFile(), "") << c.what;
    std::string before = FileReport();
    c.change();
    std::string truth = FileReport();
    EXPECT_EQ(CachedReport(), truth) << c.what;
    EXPECT_EQ(CachedReport(), truth) << c.what << ", again";
  }
}

// A change writes only what it changed, beside the records file, until the changes outgrow a
// page (and an eighth of the records file): then the records file is written whole again.
TEST_F(RecordsCacheTest, AChangeWritesItsChangesUntilTheyOutgrowTheRecordsFile) {
  fs::remove_all(CacheFolder());
  CachedReport();  // writes the records file whole
  ASSERT_NE(CacheFile(), "");
  ASSERT_EQ(ChangesFile(), "");
  struct stat before;
  ASSERT_EQ(::stat(CacheFile().c_str(), &before), 0);
  int only_changes = 0;
  int whole = 0;
  for (int i = 0; i < 40 && whole == 0; ++i) {
    std::string group = "G" + std::to_string(i);
    RunOk({"-LIB=T.LIB", "-ADD_GROUP=" + group, "-DESC=group " + group});
    ASSERT_TRUE(CacheIsOfTheLibrary()) << group;
    EXPECT_EQ(CachedReport(), FileReport()) << group;
    struct stat now;
    ASSERT_EQ(::stat(CacheFile().c_str(), &now), 0);
    if (now.st_ino == before.st_ino && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
      ++only_changes;
      EXPECT_NE(ChangesFile(), "") << group;
      EXPECT_LT(fs::file_size(ChangesFile()), RecordsCache::kChangesAlwaysFit + 1024) << group;
    } else {
      ++whole;
      EXPECT_EQ(ChangesFile(), "") << group;
    }
  }
  EXPECT_GE(only_changes, 2);
  EXPECT_EQ(whole, 1);
}

// A change killed at any system call that changes a file, its cache's among them, leaves a cache
// that shows the library as it stands, or none that is trusted.
TEST_F(RecordsCacheTest, AChangeKilledAnywhereLeavesACacheThatIsRightOrNotTrusted) {
  RunOk({"-LIB=T.LIB", "-ADD_GROUP=FIRST"});  // so that a changes file stands before
  ASSERT_NE(ChangesFile(), "");
  const std::string before = FileReport();
  int kills = 0;
  for (const char* call : {"write", "fchmod", "unlink", "unlinkat", "renameat", "fdatasync"}) {
    bool killed = true;
    for (int k = 1; killed; ++k) {
      ChildOptions options = CommandLineRun(folder());
      options.environment.push_back(LeakCheckOffUnderTracer());
      options.environment.push_back({"XDG_CACHE_HOME", PathOf("cache")});
      Transcript run = RunProgram(
          KilledAtCall(call, k,
                       {POMREL_BINARY, "-LIB=T.LIB", "-ADD_TO_GROUP=BETA.C", "-GROUP=TOOLS"}),
          options);
      killed = run.status != 1;  // else it ran to its end: there is no k-th call
      kills += killed ? 1 : 0;
      std::string truth = FileReport();  // mends the library when the change stopped halfway
      EXPECT_EQ(CachedReport(), truth) << call << " " << k;
      EXPECT_EQ(CachedReport(), truth) << call << " " << k << ", again";
      // Back to the state before, for the next run.
      if (truth != before) RunOk({"-LIB=T.LIB", "-REMOVE_FROM_GROUP=BETA.C", "-GROUP=TOOLS"});
      ASSERT_EQ(FileReport(), before) << call << " " << k;
    }
  }
  EXPECT_GE(kills, 10);
}

TEST_F(RecordsCacheTest, WithoutACacheFolderTheLibraryOpensFromTheFile) {
  std::string truth = FileReport();
  UseCache(false);  // XDG_CACHE_HOME names a file: the folder cannot be made
  EXPECT_EQ(Report("T.LIB"), truth);
  // Without XDG_CACHE_HOME the cache is in the home folder's .cache.
  environment_ = {{"XDG_CACHE_HOME", ""}, {"HOME", PathOf("home")}};
  fs::create_directory(PathOf("home"));
  EXPECT_EQ(Report("T.LIB"), truth);
  EXPECT_FALSE(fs::is_empty(PathOf("home/.cache/pomrel")));
}

// A program killed while it writes the cache leaves at most an unnamed piece of one: the library
// opens right, and the next open writes the cache whole.
TEST_F(RecordsCacheTest, AKillWhileTheCacheIsWrittenLeavesALibraryThatOpensRight) {
  std::string truth = FileReport();
  const std::vector<std::string> command = {POMREL_BINARY, "-LIB=T.LIB", "-LIST=R.TXT"};
  ChildOptions options = CommandLineRun(folder());
  options.environment.push_back(LeakCheckOffUnderTracer());
  options.environment.push_back({"XDG_CACHE_HOME", PathOf("cache")});
  // The write of the cache, found in a run that writes it: a sanitized build writes to pipes of
  // its own, too.
  fs::remove_all(CacheFolder());
  RunProgram(TracedCalls("write", PathOf("writes"), command), options);
  const int cache_write = CallNumber(PathOf("writes"), "write",
                                     "<" + fs::canonical(CacheFolder()).string() + "/");
  ASSERT_GT(cache_write, 0) << "the cache is not written here";
  for (const char* call : {"fchmod", "write", "renameat"}) {
    fs::remove_all(CacheFolder());
    UseCache(true);
    Transcript run = RunProgram(
        KilledAtCall(call, std::string(call) == "write" ? cache_write : 1, command), options);
    EXPECT_NE(run.status, 0) << call;
    EXPECT_EQ(CacheFile(), "") << call;
    EXPECT_EQ(CachedReport(), truth) << call;
    EXPECT_TRUE(CacheIsOfTheLibrary()) << call;
  }
}

}  // namespace
