// The records image and the rule that says when a library's state has settled: the pieces the
// records cache trusts. What the programs show with the cache on is tested in
// tests/cli/records_cache_test.cc.
#include "engine/storage/records_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/support/change_times.h"

namespace enginetest {
namespace {

FileStatus StatusWith(std::uint64_t device, std::int64_t changed_ns) {
  FileStatus status;
  status.identity = {device, 7, true};
  status.changed_ns = changed_ns;
  return status;
}

TEST(SettledTest, OnlyAFolderChangedLaterOnTheSameDeviceSettlesTheLibrary) {
  struct Case {
    const char* what;
    FileStatus library;
    FileStatus folder;
    bool settled;
  } cases[] = {
      {"folder changed later", StatusWith(1, 1000), StatusWith(1, 1001), true},
      {"the same change time (one tick of a coarse clock)", StatusWith(1, 1000),
       StatusWith(1, 1000), false},
      {"folder not touched since the library changed", StatusWith(1, 1000), StatusWith(1, 999),
       false},
      {"folder on another device (a library bound alone)", StatusWith(1, 1000), StatusWith(2, 5000),
       false},
      {"no folder status", StatusWith(1, 1000), FileStatus{}, false},
      {"no library status", FileStatus{}, StatusWith(1, 5000), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettledBefore(c.library, c.folder), c.settled) << c.what;
  }
}

const unsigned char* AsBytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// What the image holds from position on, to the end of its segment; "-" when nothing.
std::string HeldFrom(const RecordsImage& image, std::int64_t position) {
  std::int64_t count = 0;
  const unsigned char* at = image.Find(position, &count);
  return at == nullptr
             ? "-"
             : std::string(reinterpret_cast<const char*>(at), static_cast<std::size_t>(count));
}

TEST(RecordsImageTest, CutAndPatchKeepEveryHeldByteAtItsOffset) {
  RecordsImage image;
  image.Append(0, AsBytes("0123456789"), 10);
  image.Append(10, AsBytes("abcdef"), 6);  // behind the first: one segment
  image.Append(20, AsBytes("ABCDEFGHIJ"), 10);
  image.Cut(4, 12);                                   // within the first segment
  image.Cut(24, 100);                                 // the tail, past the end
  image.Patch(2, AsBytes(std::string(16, 'x')), 16);  // [2, 18): over held bytes and a gap
  struct Case {
    std::int64_t position;
    const char* held;
  } cases[] = {{0, "01xx"}, {3, "x"},     {4, "-"},  {11, "-"}, {12, "xxxx"},
               {16, "-"},   {20, "ABCD"}, {23, "D"}, {24, "-"}, {-1, "-"}};
  for (const Case& c : cases) EXPECT_EQ(HeldFrom(image, c.position), c.held) << c.position;
  EXPECT_EQ(image.End(), 24);
  EXPECT_EQ(image.HeldBytes(), 12);
}

TEST(RecordsImageTest, ATornOrDamagedCacheFileReadsAsNone) {
  FileStatus status = StatusWith(3, 123456789);
  status.size = 9000;
  status.modified_ns = 987654321;
  RecordsImage image(status);
  image.Append(0, AsBytes(std::string(73, 'h')), 73);
  image.Append(200, AsBytes(std::string(300, 'r')), 300);
  std::string encoded = image.Encode();
  auto decoded = RecordsImage::Decode(AsBytes(encoded), encoded.size());
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(SameState(decoded->status(), status));
  EXPECT_EQ(HeldFrom(*decoded, 0), std::string(73, 'h'));
  EXPECT_EQ(HeldFrom(*decoded, 250), std::string(250, 'r'));
  EXPECT_EQ(HeldFrom(*decoded, 100), "-");

  // A flipped bit anywhere: tag, status, segment table, bytes, hash.
  for (std::size_t at : {std::size_t{0}, std::size_t{20}, std::size_t{90}, std::size_t{120},
                         encoded.size() / 2, encoded.size() - 1}) {
    std::string damaged = encoded;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_EQ(RecordsImage::Decode(AsBytes(damaged), damaged.size()), nullptr) << "flipped " << at;
  }
  for (std::size_t kept :
       {std::size_t{0}, std::size_t{8}, encoded.size() / 2, encoded.size() - 1}) {
    EXPECT_EQ(RecordsImage::Decode(AsBytes(encoded), kept), nullptr) << "cut to " << kept;
  }
}

// A changes file made of what was done to an image since its records file makes, of that records
// file alone, the image again; a torn or damaged one, or one made for another records file, makes
// nothing.
TEST(RecordsImageTest, AChangesFileMakesOfItsRecordsFileTheImageItWasWrittenFor) {
  RecordsImage made(StatusWith(3, 1000));
  made.Append(0, AsBytes(std::string(40, 'h')), 40);
  made.Append(100, AsBytes(std::string(60, 'r')), 60);
  const std::string records = made.Encode();
  std::unique_ptr<RecordsImage> changed = RecordsImage::Decode(AsBytes(records), records.size());
  ASSERT_NE(changed, nullptr);
  changed->Patch(30, AsBytes("PATCHED-OVER-A-GAP"), 18);  // held, then not, then held
  changed->Append(200, AsBytes("appended"), 8);
  changed->Cut(204, 300);
  changed->Append(400, AsBytes("last"), 4);
  changed->set_status(StatusWith(3, 2000));
  const std::string changes = changed->EncodeChanges();

  std::unique_ptr<RecordsImage> read = RecordsImage::Decode(AsBytes(records), records.size());
  ASSERT_TRUE(read->ApplyChanges(AsBytes(changes), changes.size()));
  EXPECT_EQ(read->Encode(), changed->Encode());
  EXPECT_EQ(HeldFrom(*read, 30), "PATCHED-OV");
  EXPECT_EQ(HeldFrom(*read, 200), "appe");

  RecordsImage other(StatusWith(3, 1000));
  other.Append(0, AsBytes(std::string(40, 'H')), 40);
  const std::string other_records = other.Encode();
  std::unique_ptr<RecordsImage> foreign =
      RecordsImage::Decode(AsBytes(other_records), other_records.size());
  EXPECT_FALSE(foreign->ApplyChanges(AsBytes(changes), changes.size())) << "another base";
  EXPECT_EQ(foreign->Encode(), other_records);
  std::vector<std::string> damaged;
  for (std::size_t at : {std::size_t{0}, std::size_t{10}, changes.size() / 2, changes.size() - 60,
                         changes.size() - 1}) {
    damaged.push_back(changes);
    damaged.back()[at] = static_cast<char>(damaged.back()[at] ^ 0x04);
  }
  for (std::size_t kept : {std::size_t{0}, std::size_t{30}, changes.size() - 1}) {
    damaged.push_back(changes.substr(0, kept));
  }
  for (const std::string& bytes : damaged) {
    std::unique_ptr<RecordsImage> base = RecordsImage::Decode(AsBytes(records), records.size());
    EXPECT_FALSE(base->ApplyChanges(AsBytes(bytes), bytes.size())) << bytes.size();
    EXPECT_EQ(base->Encode(), records);
  }
}

class CacheFolderTest : public EngineTest {
 protected:
  // A file of the folder, written seconds_ago seconds ago.
  static void Leave(const std::string& name, int seconds_ago) {
    WriteFile("cache/" + name, "x");
    auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds_ago);
    std::filesystem::last_write_time("cache/" + name, when);
  }
};

// Every library ever opened leaves a cache file: past the bound the oldest written go when a new
// one is written, and so do temporary files a killed writer left, never a writer's own.
TEST_F(CacheFolderTest, TheFolderKeepsTheNewestFilesAndNoAbandonedOnes) {
  RecordsCache cache(std::filesystem::absolute("cache").string());
  RecordsImage image(StatusWith(9, 1));
  image.Append(0, AsBytes("head"), 4);
  cache.Write(image);  // makes the folder
  const int kOthers = static_cast<int>(RecordsCache::kKeptFiles) + 2;
  for (int i = 0; i < kOthers; ++i) Leave("old-" + std::to_string(1000 + i) + ".records", 5000 - i);
  Leave("abandoned.records.123.new", 3600);
  Leave("in-progress.records.456.new", 1);
  Leave("old-1000.changes", 10);
  Leave("old-1100.changes", 10);
  RecordsImage again(image.status());  // not read from the folder: written whole
  again.Append(0, AsBytes("head"), 4);
  cache.Write(again);  // the library's own file, newest of all

  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator("cache")) {
    left.insert(entry.path().filename().string());
  }
  // Besides, a writer's temporary file and a changes file.
  EXPECT_EQ(left.size(), RecordsCache::kKeptFiles + 2);
  EXPECT_TRUE(left.contains(RecordsCache::NameOf(image.status().identity)));
  EXPECT_TRUE(left.contains("in-progress.records.456.new"));
  EXPECT_FALSE(left.contains("abandoned.records.123.new"));
  for (const char* oldest : {"old-1000.records", "old-1001.records", "old-1002.records"}) {
    EXPECT_FALSE(left.contains(oldest)) << oldest;
  }
  EXPECT_TRUE(left.contains("old-1003.records"));
  EXPECT_FALSE(left.contains("old-1000.changes")) << "its records file went";
  EXPECT_TRUE(left.contains("old-1100.changes"));
}

// A program run with another user's home (su without -, sudo -E) makes no folder there: one it
// made would be its user's, and would keep that home's owner from his own cache (or from the
// folder of all his programs' caches). A shared folder such as /tmp takes a cache all the same.
TEST_F(CacheFolderTest, NoFolderIsMadeInAFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can stage another user's folder";
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* holder;
    std::filesystem::perms permissions;
    bool made;
  };
  using std::filesystem::perms;
  const Case cases[] = {
      {"home", perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                   perms::others_exec,
       false},
      {"shared", perms::all | perms::sticky_bit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    std::filesystem::create_directory(c.holder);
    std::filesystem::permissions(c.holder, c.permissions);
    ASSERT_EQ(::chown(c.holder, kOther, kOther), 0);
    const std::string folder = std::filesystem::absolute(c.holder).string() + "/.cache/pomrel";
    RecordsImage image(StatusWith(9, 1));
    image.Append(0, AsBytes("head"), 4);
    RecordsCache(folder).Write(image);
    EXPECT_EQ(std::filesystem::exists(std::string(c.holder) + "/.cache"), c.made);
    EXPECT_EQ(std::filesystem::exists(folder + "/" + RecordsCache::NameOf(image.status().identity)),
              c.made);
  }
}

class SettledOnDiskTest : public EngineTest {};

FileStatus StatusOf(const std::string& path) { return DefaultFileSystem()->StatusOf(path.c_str()); }
FileStatus FolderOf(const std::string& path) {
  return DefaultFileSystem()->FolderStatusOf(path.c_str());
}

// The rule on a real file system: a library written after its folder's last change has not
// settled; a change in the folder a clock tick later settles it.
TEST_F(SettledOnDiskTest, AFileSettlesOnlyOnceItsFolderChangesAfterIt) {
  WriteFile("other", "");
  WriteFile("TEST.LIB", "written after the folder changed");
  EXPECT_FALSE(SettledBefore(StatusOf("TEST.LIB"), FolderOf("TEST.LIB")));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // past any coarse clock's tick
  ASSERT_EQ(::unlink("other"), 0);
  EXPECT_TRUE(SettledBefore(StatusOf("TEST.LIB"), FolderOf("TEST.LIB")));
}

// Every change ends by removing its journal: where change times are exact, that alone settles
// the library, however quickly the change ran, so the next open may trust a cache of it.
TEST_F(SettledOnDiskTest, AChangeOfTheLibraryEndsSettled) {
  if (!ExactChangeTimes(".")) GTEST_SKIP() << "this file system's change times are coarse";
  std::unique_ptr<LIBRARY> library = CreateAndOpen();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(AddContent(*library, "M.C", std::string(100, 'a')), Result::kOk);
    EXPECT_TRUE(SettledBefore(StatusOf("TEST.LIB"), FolderOf("TEST.LIB"))) << "change " << i;
  }
}

// A program that keeps a library open (pomwin) follows changes made elsewhere: after a refresh and
// after its own changes, the cache it leaves shows the library as it stands.
class OpenLibraryCacheTest : public EngineTest {
 protected:
  static LibraryOptions Cached() {
    LibraryOptions options;
    options.records_cache_folder = std::filesystem::absolute("cache").string();
    return options;
  }
  static std::string ReportOf(LIBRARY& library) {
    EXPECT_EQ(library.List("report.txt"), Result::kOk);
    return ReadFile("report.txt");
  }
  static bool CacheIsOf(const std::string& path) {
    FileStatus now = DefaultFileSystem()->StatusOf(path.c_str());
    return RecordsCache(Cached().records_cache_folder).Read(now) != nullptr;
  }
};

TEST_F(OpenLibraryCacheTest, AnOpenLibraryFollowsChangesMadeElsewhereAndItsOwn) {
  if (!ExactChangeTimes(".")) GTEST_SKIP() << "this file system's change times are coarse";
  {
    std::unique_ptr<LIBRARY> made = CreateAndOpen();
    for (const char* member : {"A.C", "B.C", "C.C"}) {
      ASSERT_EQ(AddContent(*made, member, std::string(4000, member[0])), Result::kOk);
    }
    std::string group = "TOOLS";
    ASSERT_EQ(made->AddGroup(group.data(), "tools"), Result::kOk);
  }
  LIBRARY kept("TEST.LIB", "r+b", Cached());
  ASSERT_TRUE(kept.IsLoaded());
  ASSERT_TRUE(CacheIsOf("TEST.LIB"));
  {
    LIBRARY elsewhere("TEST.LIB", "r+b");  // no cache
    std::string member = "B.C";
    std::string group = "TOOLS";
    ASSERT_EQ(elsewhere.AddToGroup(member.data(), group.data()), Result::kOk);
  }
  EXPECT_FALSE(CacheIsOf("TEST.LIB"));
  ASSERT_EQ(kept.Refresh(), Result::kOk);
  EXPECT_TRUE(CacheIsOf("TEST.LIB")) << "after the refresh";
  ASSERT_EQ(AddContent(kept, "A.C", "a second version"), Result::kOk);
  std::string member = "C.C";
  std::string group = "TOOLS";
  ASSERT_EQ(kept.AddToGroup(member.data(), group.data()), Result::kOk);
  EXPECT_TRUE(CacheIsOf("TEST.LIB")) << "after its own changes";

  std::string from_file = ReportOf(*Open());
  LIBRARY cached("TEST.LIB", "r", Cached());
  EXPECT_EQ(ReportOf(cached), from_file);
  EXPECT_EQ(ReportOf(kept), from_file);
}

// A program maps the cache file it opened from. One cut short in place while it is mapped (no
// writer of the cache does that; a user may) costs the image, not the process or the change.
TEST_F(OpenLibraryCacheTest, ACacheFileCutShortUnderAnOpenLibraryCostsOnlyTheImage) {
  if (!ExactChangeTimes(".")) GTEST_SKIP() << "this file system's change times are coarse";
  {
    std::unique_ptr<LIBRARY> made = CreateAndOpen();
    ASSERT_EQ(AddContent(*made, "A.C", std::string(4000, 'a')), Result::kOk);
  }
  { LIBRARY first("TEST.LIB", "r", Cached()); }  // writes the cache
  ASSERT_TRUE(CacheIsOf("TEST.LIB"));
  LIBRARY kept("TEST.LIB", "r+b", Cached());
  ASSERT_TRUE(kept.IsLoaded());
  std::string cache_file =
      "cache/" + RecordsCache::NameOf(DefaultFileSystem()->StatusOf("TEST.LIB").identity);
  ASSERT_EQ(::truncate(cache_file.c_str(), 100), 0);
  ASSERT_EQ(AddContent(kept, "B.C", "a new member"), Result::kOk);
  EXPECT_FALSE(CacheIsOf("TEST.LIB")) << "an image that lost its bytes is not written";

  std::string from_file = ReportOf(*Open());
  EXPECT_EQ(ReportOf(kept), from_file);
  LIBRARY cached("TEST.LIB", "r", Cached());  // reads the file and writes the cache again
  EXPECT_EQ(ReportOf(cached), from_file);
  EXPECT_TRUE(CacheIsOf("TEST.LIB"));
}

}  // namespace
}  // namespace enginetest
