// The foundation under the library: the list, the fixed-field copy, name folding, version texts,
// the guarded allocator's block layout, the inert file wrapper and the file stream beneath it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/front_end_hooks.h"
#include "engine/base/fixed_field.h"
#include "engine/base/front_end.h"
#include "engine/base/options.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/memory/linked_list.h"
#include "engine/storage/file_system.h"
#include "engine/storage/fio.h"
#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

std::vector<std::string> Walk(LINKLIST& list, bool forward) {
  std::vector<std::string> names;
  for (LISTOBJECT* o = forward ? list.first() : list.last(); o != nullptr;
       o = forward ? list.next() : list.previous()) {
    names.push_back(o->ShortName());
  }
  return names;
}

TEST(ListTest, EmptyListsYieldNothing) {
  LINKLIST never_used("Empty");
  EXPECT_EQ(never_used.first(), nullptr);
  EXPECT_EQ(never_used.last(), nullptr);
  EXPECT_FALSE(never_used.has_current());

  LINKLIST emptied("Emptied");
  {
    LISTOBJECT only("ONLY");
    emptied.insert(&only);
    EXPECT_EQ(emptied.first(), &only);
  }
  EXPECT_EQ(emptied.first(), nullptr);
  EXPECT_EQ(emptied.last(), nullptr);
  EXPECT_EQ(emptied.current(), nullptr);
}

TEST(ListTest, NewestFirstForwardAndInsertionOrderBackward) {
  LINKLIST list("Library");
  LISTOBJECT x("X"), y("Y"), z("Z");
  list.insert(&x);
  list.insert(&y);
  list.insert(&z);
  EXPECT_EQ(Walk(list, true), (std::vector<std::string>{"Z", "Y", "X"}));
  EXPECT_EQ(Walk(list, false), (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(list.first(), &z);
  EXPECT_EQ(list.current(), &z);
  EXPECT_EQ(list.next(), &y);
}

TEST(ListTest, DestroyedObjectsAreSkippedByEveryWalk) {
  LINKLIST list("Library");
  LISTOBJECT first("FIRST"), last("LAST");
  list.insert(&first);
  auto* middle = new LISTOBJECT("MIDDLE");
  list.insert(middle);
  list.insert(&last);
  delete middle;
  EXPECT_EQ(Walk(list, true), (std::vector<std::string>{"LAST", "FIRST"}));
  EXPECT_EQ(Walk(list, false), (std::vector<std::string>{"FIRST", "LAST"}));
}

// An object finds the element that holds it through its list; once a list goes before its
// objects (which only the desktop's build lets pass), they are in no list and go without touching
// it.
TEST(ListTest, EachObjectKnowsTheElementThatHoldsItUntilTheListGoes) {
  LISTOBJECT x("X"), y("Y");
  EXPECT_EQ(x.Element(), nullptr);
  {
    LINKLIST list("Library");
    list.insert(&x);
    list.insert(&y);
    ASSERT_NE(x.Element(), nullptr);
    EXPECT_EQ(x.Element()->Object(), &x);
    EXPECT_EQ(y.Element()->Object(), &y);
  }
  EXPECT_EQ(x.Element(), nullptr);
  EXPECT_EQ(y.Element(), nullptr);
}

TEST(ListTest, ShortNamesAreCutAtThirteen) {
  LISTOBJECT object("ABCDEFGHIJKLMNOPQ");
  EXPECT_STREQ(object.ShortName(), "ABCDEFGHIJKLM");
}

class WriteNamesTest : public EngineTest {};

TEST_F(WriteNamesTest, WritesNameThenEachShortNameInForwardOrder) {
  LINKLIST list("Library");
  LISTOBJECT a("A.C"), b("B.C");
  list.insert(&a);
  auto* gone = new LISTOBJECT("GONE.C");
  list.insert(gone);
  list.insert(&b);
  delete gone;  // its element stays, holding nothing
  list.write_names("names.txt");
  EXPECT_EQ(ReadFile("names.txt"), "Library B.C \nA.C \n");
}

TEST(FixedFieldTest, ShortTextIsPaddedWithNulAndLongTextCut) {
  char field[29];
  std::memset(field, 'x', sizeof field);
  FixedFieldCopy(28, field, "N/A");
  EXPECT_EQ(std::string(field, 29), std::string("N/A") + std::string(26, '\0'));

  char name[14];
  FixedFieldCopy(13, name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(std::string(name, 14), std::string("ABCDEFGHIJKLM") + '\0');
}

TEST(FoldTest, OnlyLettersAToZChange) {
  std::string text = "main.c 09_-+~{}\x80\xe9z";
  FoldToUpper(text.data());
  EXPECT_EQ(text, "MAIN.C 09_-+~{}\x80\xe9Z");
}

TEST(PathTest, BothSeparatorsEndADirectory) {
  EXPECT_STREQ(LastPathComponent("C:\\SRC\\main.c"), "main.c");
  EXPECT_STREQ(LastPathComponent("src/sub/main.c"), "main.c");
  EXPECT_STREQ(LastPathComponent("a/b\\c.h"), "c.h");
  EXPECT_STREQ(LastPathComponent("C:main.c"), "C:main.c");
  EXPECT_STREQ(LastPathComponent("dir/"), "");
}

TEST(VersionTextTest, ReadAsDecimalNumber) {
  struct Case {
    const char* text;
    s32 number;
  };
  for (Case c : {Case{"2", 2}, Case{"  3", 3}, Case{"", 0}, Case{"x", 0}, Case{nullptr, 0},
                 Case{"0", 0}, Case{"+4", 4}, Case{"-1", -1}, Case{"12abc", 12}, Case{" 7 8", 7}}) {
    EXPECT_EQ(VersionNumberOf(c.text), c.number) << (c.text ? c.text : "(none)");
  }
}

TEST(OptionsTest, OnlyOffTurnsSyncsOffAndOnlyAWholeNumberInRangeSetsTheLockWait) {
  struct Case {
    const char* sync;
    const char* lock_wait;
    bool synced;
    int wait_ms;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, 5000},
      {"off", "250", false, 250},
      {"OFF", "0", true, 0},
      {"on", "600000", true, 600000},
      {"", "600001", true, 5000},
      {"off ", "-1", true, 5000},
      {"0", "12ms", true, 5000},
      {"off", "", false, 5000},
      {nullptr, "99999999999", true, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sync ? c.sync : "(none)") + " / " +
                 (c.lock_wait ? c.lock_wait : "(none)"));
    LibraryOptions options = LibraryOptionsFrom(c.sync, c.lock_wait);
    EXPECT_EQ(options.sync, c.synced);
    EXPECT_EQ(options.lock_wait_ms, c.wait_ms);
  }
}

TEST(GuardedAllocTest, GuardWordHoldsItsOwnAddressAtPointerWidth) {
  char* block = static_cast<char*>(GuardedAllocate("LIBRARY", 1, 40));
  void* stored;
  std::memcpy(&stored, block - sizeof(void*), sizeof(void*));
  EXPECT_EQ(stored, block - sizeof(void*));
  std::memset(block, 0xAB, 40);  // the whole requested size is usable
  GuardedRelease("LIBRARY", 2, block);
  GuardedRelease("LIBRARY", 3, nullptr);
}

TEST(GuardedAllocTest, CopyIsAnIndependentGuardedString) {
  const char text[] = "DESCRIPTION";
  char* copy = GuardedCopy("LIBCLASS", 4, text);
  EXPECT_STREQ(copy, text);
  EXPECT_NE(copy, text);
  GuardedRelease("LIBCLASS", 5, copy);
  EXPECT_EQ(GuardedCopy("LIBCLASS", 6, nullptr), nullptr);
}

// Objects of three sizes, as the entry classes have, filled with a mark of their own.
template <std::size_t kSize>
struct Filler {
  unsigned char bytes[kSize];
};

// Whether size bytes at place are all mark.
bool AllAre(const void* place, std::size_t size, unsigned char mark) {
  const auto* bytes = static_cast<const unsigned char*>(place);
  return std::all_of(bytes, bytes + size, [mark](unsigned char b) { return b == mark; });
}

// An arena carves blocks and objects from the same chunks when it was promised objects, from
// chunks of their own otherwise: either way each piece is zeroed, aligned and its own, whether the
// promise is kept, made for far more than comes, or absent, and every guard survives the others.
TEST(EntryArenaTest, BlocksAndObjectsAreZeroedAlignedAndApartWhateverWasPromised) {
  constexpr std::size_t kObjects = 40000;  // about 8 MiB in all: several chunks of huge pages
  struct Piece {
    void* place;
    std::size_t size;
    bool object;
  };
  for (std::size_t promised : {std::size_t{0}, kObjects, 10 * kObjects}) {
    SCOPED_TRACE(promised);
    EntryArena arena;
    for (int round = 0; round < 2; ++round) {  // the arena serves again after ReleaseAll()
      arena.Expect(promised, sizeof(Filler<64>));
      std::vector<Piece> pieces;
      for (std::size_t i = 0; i < kObjects; ++i) {
        switch (i % 3) {
          case 0:
            pieces.push_back({arena.Make<Filler<64>>("LIBRARY", 1), 64, true});
            break;
          case 1:
            pieces.push_back({arena.Make<Filler<96>>("LIBRARY", 2), 96, true});
            break;
          default:
            pieces.push_back({arena.Make<Filler<160>>("LIBRARY", 3), 160, true});
            break;
        }
        std::size_t block = i % 7 * 9;  // 0 to 54 bytes
        pieces.push_back({arena.Allocate("LIBCLASS", 4, block), block, false});
      }
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        ASSERT_TRUE(AllAre(piece.place, piece.size, 0)) << i;
        auto address = reinterpret_cast<std::uintptr_t>(piece.place);
        ASSERT_EQ(address % (piece.object ? alignof(void*) : alignof(std::max_align_t)), 0u) << i;
        std::memset(piece.place, static_cast<int>(i % 251 + 1), piece.size);
      }
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_TRUE(
            AllAre(pieces[i].place, pieces[i].size, static_cast<unsigned char>(i % 251 + 1)))
            << i;
      }
      arena.ReleaseAll("LIBRARY", 5);  // a guard overwritten would end the test here
    }
  }
}

class FileWrapperTest : public EngineTest {};

std::vector<std::string> fatal_messages;
void RecordFatalMessage(const char* text) { fatal_messages.push_back(text); }

TEST_F(FileWrapperTest, CommandLineReportsCannotOpenAndGoesOnInert) {
  fatal_messages.clear();
  InstallFrontEnd(CommandLineHooks(RecordFatalMessage));
  FIO file("missing/dir/out.txt", "wb");
  EXPECT_EQ(fatal_messages, (std::vector<std::string>{"Cannot Open File missing/dir/out.txt"}));
  EXPECT_FALSE(file.IsOpen());
  char buffer[8] = "abc";
  EXPECT_EQ(file.Write(buffer, 3), 0);
  EXPECT_EQ(file.Read(buffer, 3), 0);
  EXPECT_FALSE(file.Seek(10));
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_EQ(file.Length(), 0);
  EXPECT_EQ(file.ReadByte(), -1);
}

TEST_F(FileWrapperTest, DesktopBuildGoesOnSilently) {
  fatal_messages.clear();
  InstallFrontEnd(FrontEndHooks{.show_fatal_message = RecordFatalMessage});
  FIO file("missing/dir/out.txt", "wb");
  EXPECT_TRUE(fatal_messages.empty());
  EXPECT_EQ(file.Write("abc", 3), 0);
}

TEST_F(FileWrapperTest, EmptyPathOpensAndReportsNothing) {
  fatal_messages.clear();
  InstallFrontEnd(CommandLineHooks(RecordFatalMessage));
  FIO file("", "rb");
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(fatal_messages.empty());
}

TEST_F(FileWrapperTest, LengthLeavesThePositionAtZero) {
  WriteFile("data.bin", "0123456789");
  FIO file("data.bin", "rb");
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.Seek(4));
  EXPECT_EQ(file.Length(), 10);
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_EQ(file.ReadByte(), '0');
}

TEST_F(FileWrapperTest, WriteReportsTheStreamsErrorIndicator) {
  FaultyFileSystem files;
  files.FailWritesFrom("out.bin", 4);
  FIO file("out.bin", "wb");
  EXPECT_EQ(file.Write("abcd", 4), 4);
  EXPECT_EQ(file.Write("e", 1), -1);
}

// The file layer's stream on a real file: a positioned write neither loses output still buffered
// nor leaves stale read-ahead behind, and the length counts buffered output, wherever the stream
// was placed before.
TEST_F(FileWrapperTest, PositionedWritesAndLengthsAgreeWithWhatTheStreamBuffered) {
  const std::string original(100000, '.');
  WriteFile("data.bin", original);
  std::unique_ptr<FileStream> file = DefaultFileSystem()->Open("data.bin", "r+b");
  ASSERT_NE(file, nullptr);
  char byte = 0;
  ASSERT_EQ(file->Read(&byte, 1), 1u);  // fills the read buffer from the file's start
  ASSERT_EQ(file->WriteAt(10, "AB", 2), 2u);
  char seen[2] = {};
  ASSERT_TRUE(file->Seek(10));
  ASSERT_EQ(file->Read(seen, 2), 2u);
  EXPECT_EQ(std::string(seen, 2), "AB");

  const auto end = static_cast<std::int64_t>(original.size());
  ASSERT_TRUE(file->Seek(end));
  ASSERT_EQ(file->Write("tail", 4), 4u);           // still in the stream's buffer
  ASSERT_EQ(file->WriteAt(end + 1, "XY", 2), 2u);  // over the buffered bytes: it comes later
  ASSERT_TRUE(file->Seek(end + 4));
  ASSERT_EQ(file->Write("more", 4), 4u);
  EXPECT_EQ(file->Size(), end + 8);
  ASSERT_TRUE(file->Close());

  std::string expected = original + "tXYlmore";
  expected.replace(10, 2, "AB");
  EXPECT_EQ(ReadFile("data.bin"), expected);
}

}  // namespace
}  // namespace enginetest
