/*
 * Builds a small library before each test, keeps its bytes and parsed entries, and uses them to
 * judge what a failed operation left behind. SetUp must come first, since Reset writes those bytes
 * back and ExpectSoundAfterFailure walks those entries. RoomsShortOf supplies the sizes at which a
 * test stops a growing file, and RunPomrel starts the real program.
 */
#include "tests/hardening/hardening_fixture.h"

#include <signal.h>

#include "engine/base/front_end.h"
#include "engine/library.h"

namespace fs = std::filesystem;

namespace {

void Add(LIBRARY& library, const char* path, const std::string& content) {
  WriteFile(path, content);
  ASSERT_EQ(library.AddFile(Text(path), 0x0800, 0x2a21, nullptr, nullptr, 1), Result::kOk);
}

void BuildFixture() {
  fs::create_directory("src");
  ASSERT_EQ(LIBRARY::Create(kLibrary, "Hardening fixture", nullptr), Result::kOk);
  LIBRARY library(kLibrary, "r+b");
  Add(library, "src/A.C", "alpha one\n");
  Add(library, "src/A.C", std::string(1500, 'a'));
  Add(library, "src/B.C", "beta one\n");
  Add(library, "src/B.C", "beta two\n");
  // Only the older B.C goes, so K1 below can still take version 2.
  EXPECT_EQ(library.DeleteVersion(Text("B.C"), "1"), Result::kOk);
  EXPECT_EQ(library.AddGroup(Text("G1"), "group one"), Result::kOk);
  EXPECT_EQ(library.AddGroup(Text("G2"), "group two"), Result::kOk);
  EXPECT_EQ(library.AddToGroup(Text("A.C"), Text("G1")), Result::kOk);
  EXPECT_EQ(library.AddToGroup(Text("B.C"), Text("G1")), Result::kOk);
  EXPECT_EQ(library.AddClass(Text("K1"), "class one"), Result::kOk);
  EXPECT_EQ(library.AddToClass(Text("K1"), Text("A.C"), "1"), Result::kOk);
  EXPECT_EQ(library.AddToClass(Text("K1"), Text("B.C"), "2"), Result::kOk);
  WriteFile("src/C.C", "gamma\n");
}

}  // namespace

void HardeningFolder::SetUp() {
  InstallFrontEnd(FrontEndHooks{.show_fatal_message = [](const char*) {}});
  // By default the signal for exceeding a file-size limit kills the process. When it is ignored
  // the write fails with an error instead, and programs started by exec inherit this.
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_NO_FATAL_FAILURE(BuildFixture());
  fixture_ = ReadFile(kLibrary);
  StoredLibrary stored = ReadStoredLibrary(kLibrary);
  ASSERT_TRUE(stored.consistent) << stored.problem;
  fixture_entries_ = stored.entries;
}

void HardeningFolder::Reset(const char* target) {
  WriteFile(kLibrary, fixture_);
  if (target != nullptr) fs::remove(target);
}

void HardeningFolder::ExpectSoundAfterFailure(const std::string& success, const char* created) {
  StoredLibrary stored = ReadStoredLibrary(kLibrary);
  ASSERT_TRUE(stored.consistent) << stored.problem;
  {
    LIBRARY reopened(kLibrary, "r+b");
    EXPECT_TRUE(reopened.IsLoaded());
  }
  const std::string after = ReadFile(kLibrary);
  for (const StoredEntry& entry : fixture_entries_) {
    const std::string now = after.substr(entry.offset, entry.bytes.size());
    // Each entry is judged alone at its fixture offset, so a library mixing old and new entries
    // passes, but an entry that is part old and part new does not.
    EXPECT_TRUE(now == entry.bytes || now == success.substr(entry.offset, entry.bytes.size()))
        << "entry at offset " << entry.offset << " (type " << entry.type << ", " << entry.name
        << ") is neither as it was nor as the operation would leave it";
  }
  if (created != nullptr && fs::exists(created)) {
    LIBRARY made(created, "r+b");
    StoredLibrary stored_made = ReadStoredLibrary(created);
    EXPECT_TRUE(!made.IsLoaded() || stored_made.consistent) << stored_made.problem;
  }
}

Transcript RunPomrel(const std::vector<std::string>& arguments, const ChildOptions& options) {
  std::vector<std::string> command{POMREL_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(command, options);
}

std::vector<std::int64_t> RoomsShortOf(std::int64_t growth) {
  std::vector<std::int64_t> rooms;
  // Growth 400 gives step 10, so rooms 0 to 390 and then 399; growth below 80 steps by 1.
  const std::int64_t step = std::max<std::int64_t>(1, growth / 40);
  for (std::int64_t room = 0; room < growth; room += step) rooms.push_back(room);
  // The growth check keeps back() off an empty vector when growth is zero or less.
  if (growth > 0 && rooms.back() != growth - 1) rooms.push_back(growth - 1);
  return rooms;
}
