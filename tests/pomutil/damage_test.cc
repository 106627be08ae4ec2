// verify and salvage on real library files: sound ones, and the damage a disk or a crash leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/library.h"
#include "engine/record/record_io.h"
#include "engine/repair/salvage.h"
#include "tests/pomutil/pomutil_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace {

// Public, so that the tables of damage below can reach into it.
class PomutilDamage : public PomutilFolder {
 public:
  // Each test begins with a sound work.lib. In the order of the file, stored_ holds versions 1 and
  // 2 of HELLO.C, then version 1 of UTIL.C and of NOTES.TXT, at indexes 0 to 3.
  void SetUp() override { stored_ = MakeWorkLibrary("work.lib"); }
  using PomutilFolder::PathOf;

  std::int64_t Size(const std::string& name) {
    return static_cast<std::int64_t>(std::filesystem::file_size(PathOf(name)));
  }
  // The length is the new size of the file, not the number of bytes taken off.
  void Cut(const std::string& name, std::int64_t length) {
    std::filesystem::resize_file(PathOf(name), static_cast<std::uintmax_t>(length));
  }
  // Writes the number with its lowest byte first, whatever the order of the machine. For example
  // 4711, which is 0x1267, becomes the bytes 67 12 00 00.
  void PutS32At(const std::string& name, std::int64_t offset, std::int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    Patch(name, offset, bytes);
  }
  // The problem lines of a verify run, without its summary.
  std::vector<std::string> Problems(const Transcript& run) {
    // The summary is the last line, so a run with one problem leaves one element here. Empty
    // output stays empty, since pop_back on an empty vector is undefined.
    std::vector<std::string> lines = LinesOf(run.out);
    if (!lines.empty()) lines.pop_back();
    return lines;
  }
  void ExpectSound(const std::string& name, int entries) {
    Transcript run = Pomutil({"verify", name});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.out << run.err;
    // The whole output is compared, so any problem line fails this check, as does a wrong count.
    // The password, if the library has one, must come from the environment, because no option is
    // passed.
    EXPECT_EQ(run.out, name + ": sound, " + std::to_string(entries) + " entries checked\n");
  }

  // Offsets point to the start of the version records, while the data begin 119 bytes further on.
  // The list describes the library as it was written and does not follow later damage, so tests
  // that make work.lib anew also assign this again.
  std::vector<StoredVersion> stored_;
};

constexpr int kWorkEntries = 13;  // two data items, 3 member records, 4 versions, 4 sets

TEST_F(PomutilDamage, VerifyFindsNothingInSoundLibraries) {
  ExpectSound("work.lib", kWorkEntries);
  {
    // The inner block closes the library before verify runs on the file.
    LIBRARY library(PathOf("work.lib").c_str(), "r+b");
    char hello[] = "HELLO.C";
    ASSERT_EQ(library.DeleteVersion(hello, "1"), Result::kOk);
    ASSERT_EQ(library.Compress(PathOf("packed.lib").c_str()), Result::kOk);
  }
  // The count is still 13 after the deletion: the deleted version's record stays in the file and
  // remains counted until the library is compressed.
  ExpectSound("work.lib", kWorkEntries);
  // 13 - 1 + 2 = 14 entries: the deleted version is gone, and the compressed library has two
  // entries that work.lib lacks.
  ExpectSound("packed.lib", kWorkEntries - 1 + 2);
  ASSERT_EQ(LIBRARY::Create(PathOf("empty.lib").c_str(), nullptr, "pw"), Result::kOk);
  Transcript empty = Pomutil({"verify", "empty.lib", "--password", "pw"});
  EXPECT_EQ(empty.status, 0) << empty.out;
  // A library without members still holds its two data items, here with a password and no
  // description.
  EXPECT_EQ(empty.out, "empty.lib: sound, 2 entries checked\n");
}

TEST_F(PomutilDamage, VerifyWorksOnAFileItMayOnlyRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run pomutil as nobody";
  // Tries as nobody whether the program can be executed at all. A checkout below a private home
  // folder, for example, would make the real run fail for a reason that has nothing to do with
  // verify.
  if (RunProgram({"/usr/sbin/runuser", "-u", "nobody", "--", "test", "-x", POMUTIL_BINARY},
                 CommandLineRun("/"))
          .status != 0) {
    GTEST_SKIP() << "nobody cannot reach the pomutil binary in this checkout";
  }
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
  // Nobody has the right to write the file, the owner included, so verify has to manage with an
  // open for reading.
  std::filesystem::permissions(PathOf("work.lib"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
  Transcript run = RunProgram(
      {"/usr/sbin/runuser", "-u", "nobody", "--", POMUTIL_BINARY, "verify", PathOf("work.lib")},
      CommandLineRun(folder()));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, PathOf("work.lib") + ": sound, 13 entries checked\n");
}

// Both functions take the fixture as argument, so they see stored_ as it is in the current round.
// The expected line is built after the damage is done: a size asked for there is already that of
// the changed file.
struct Damage {
  const char* name;
  std::function<void(PomutilDamage&)> apply;
  std::function<std::string(PomutilDamage&)> expected;  // the one problem line
};

TEST_F(PomutilDamage, VerifyNamesEachKindOfDamageOnce) {
  // Entries are counted from 1 in the order of the file. The member record of HELLO.C is number 3,
  // its version 2 is number 5 and the version of UTIL.C is number 7.
  auto entry_of = [](int index) { return "entry " + std::to_string(index); };
  std::vector<Damage> damages{
      {"a flipped data byte",
       [](PomutilDamage& t) { t.Patch("work.lib", t.stored_[2].offset + 119 + 10, "X"); },
       [&](PomutilDamage& t) {
         const std::string& bytes = t.stored_[2].bytes;
         int stored = 0;
         // The checksum is the plain sum of the bytes taken as signed, so a byte of 0x80 or above
         // lowers it. The cast keeps this the same where char is unsigned.
         for (char c : bytes) stored += static_cast<signed char>(c);
         // Only byte 10 was replaced, so the new sum is the old one minus that byte plus the value
         // of X; the text need not be summed again.
         return "work.lib: offset " + std::to_string(t.stored_[2].offset) + ": " + entry_of(7) +
                ", version 1 of UTIL.C: checksum is " + std::to_string(stored - bytes[10] + 'X') +
                ", the record says " + std::to_string(stored);
       }},
      {"a count too high", [](PomutilDamage& t) { t.PutS32At("work.lib", 20, kWorkEntries + 1); },
       [](PomutilDamage& t) {
         // The entry that the header promises in vain would begin at the end of the file, so that
         // is the offset named.
         return "work.lib: offset " + std::to_string(t.Size("work.lib")) +
                ": header: the header counts 14 entries, the file ends after 13";
       }},
      {"a count too low", [](PomutilDamage& t) { t.PutS32At("work.lib", 20, kWorkEntries - 1); },
       [](PomutilDamage& t) {
         // 12 + 5 + 1 + 4 + 4 is 26, the length of the last entry. Counted from the end of the
         // file this gives the start of entry 13, the one the lowered count leaves out.
         return "work.lib: offset " + std::to_string(t.Size("work.lib") - (12 + 5 + 1 + 4 + 4)) +
                ": header: a whole entry stands behind the 12 entries the header counts";
       }},
      {"a bad offset",
       [](PomutilDamage& t) { t.PutS32At("work.lib", t.stored_[1].offset + 4, 4711); },
       [&](PomutilDamage& t) {
         // The offset field stands 4 bytes into the record. The report still gives the place where
         // the record was found, and the false value only in the text.
         return "work.lib: offset " + std::to_string(t.stored_[1].offset) + ": " + entry_of(5) +
                ", version 2 of HELLO.C: the offset field holds 4711";
       }},
      // Numbers out of their order: met again, and met below one met before.
      {"a repeated version number",
       [](PomutilDamage& t) { t.PutS32At("work.lib", t.stored_[1].offset + 12, 1); },
       [&](PomutilDamage& t) {
         // The number is read from the damaged record, so what was version 2 is named as version
         // 1. The first version with that number is not reported.
         return "work.lib: offset " + std::to_string(t.stored_[1].offset) + ": " + entry_of(5) +
                ", version 1 of HELLO.C: a second active version with this number";
       }},
      {"versions numbered downwards",
       [](PomutilDamage& t) { t.PutS32At("work.lib", t.stored_[0].offset + 12, 3); },
       [&](PomutilDamage& t) {
         // 12 + 8 + 12 + 12 + 28 makes 72 bytes, with 8 for HELLO.C and its zero byte. The member
         // record stands directly before its first version, so its start is 72 bytes ahead of it.
         // The complaint goes to the member record because its last version, 2, is contradicted by
         // the 3 now in the file.
         const int member_record = 12 + 8 + 3 * 4 + (1 + 2) * 4 + (1 + 6) * 4;
         return "work.lib: offset " + std::to_string(t.stored_[0].offset - member_record) + ": " +
                entry_of(3) + ", member record HELLO.C: last version 2 is below version 3 in the file";
       }},
      {"a torn tail", [](PomutilDamage& t) { t.Cut("work.lib", t.Size("work.lib") - 3); },
       [](PomutilDamage& t) {
         // Size already gives the shortened length, so the 3 bytes cut off are added again before
         // the 26 of the last entry are taken away.
         return "work.lib: offset " +
                std::to_string(t.Size("work.lib") + 3 - (12 + 5 + 1 + 4 + 4)) +
                ": entry 13: torn tail: the record runs past the end of the file";
       }},
  };
  for (Damage& damage : damages) {
    // The damage must not add up: each round starts from a sound library, or a later case would
    // report the problems of earlier ones too.
    stored_ = MakeWorkLibrary("work.lib");
    damage.apply(*this);
    Transcript run = Pomutil({"verify", "work.lib"});
    EXPECT_EQ(run.status, 1) << damage.name;
    EXPECT_EQ(run.err, "") << damage.name;
    // Comparing with a list of one element checks both the wording and that one damage does not
    // lead to further lines, such as a torn entry also being reported as a wrong count.
    EXPECT_EQ(Problems(run), std::vector<std::string>{damage.expected(*this)}) << damage.name;
    // rfind with position 0 tests whether the line begins with this text. What follows it in the
    // summary is left open.
    EXPECT_EQ(LinesOf(run.out).back().rfind("work.lib: 1 problem in ", 0), 0u) << damage.name;
  }
}

TEST_F(PomutilDamage, SalvageOfASoundLibraryKeepsEverything) {
  Transcript run = Pomutil({"salvage", "work.lib", "copy.lib"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LinesOf(run.out).back(),
            "work.lib: 4 versions kept, 0 versions lost, written to copy.lib");
  ExpectSound("copy.lib", kWorkEntries);
  nlohmann::json before = nlohmann::json::parse(Pomutil({"ls", "work.lib", "--json"}).out);
  nlohmann::json after = nlohmann::json::parse(Pomutil({"ls", "copy.lib", "--json"}).out);
  // The library key is left out of the comparison because it holds the name of the file, which
  // differs between the two.
  for (const char* key : {"members", "groups", "classes", "description", "limits"}) {
    EXPECT_EQ(before[key], after[key]) << key;
  }
  Transcript again = Pomutil({"salvage", "work.lib", "copy.lib"});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "pomutil: copy.lib: exists already (--force replaces it)\n");
  EXPECT_EQ(Pomutil({"salvage", "work.lib", "copy.lib", "--force"}).status, 0);
  // With the library itself as target, --force must not help: the source would be replaced while
  // it is being read. The check after it shows that the refused run left the file whole.
  Transcript itself = Pomutil({"salvage", "work.lib", "work.lib", "--force"});
  EXPECT_EQ(itself.status, 2);
  ExpectSound("work.lib", kWorkEntries);
}

TEST_F(PomutilDamage, SalvageOfAChangeCutShortSaysSoAndWritesNothing) {
  Write("new.c", "int cut_short;\n");
  // pomrel killed at the library's sync (its third) leaves the add half made, its journal beside.
  Transcript killed = RunProgram(
      KilledAtCall("fdatasync", 3, {POMREL_BINARY, "-LIB=" + PathOf("work.lib"), "-ADD=new.c"}),
      {.folder = PathOf("."), .environment = {LeakCheckOffUnderTracer()}});
  // All that follows needs a change that was really cut short. If pomrel ended by itself, the test
  // stops here and does not go on to judge a finished library.
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  ASSERT_TRUE(Exists("work.lib-journal"));
  // Keeps the bytes of the half-made state, so that the checks below can show that the refused
  // salvage neither rolled the change back nor touched the file.
  const std::string half_made = Read("work.lib");
  Transcript refused = Pomutil({"salvage", "work.lib", "new.lib"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "pomutil: work.lib: work.lib needs recovery by a program that can write it: nothing "
            "salvaged\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(Exists("new.lib"));
  EXPECT_EQ(Read("work.lib"), half_made);
  // The journal has to stay, because the roll-back further down needs it to undo the half-made
  // change.
  EXPECT_TRUE(Exists("work.lib-journal"));
  // Once a program that may write it rolls the change back, salvage keeps the library as it was.
  Run({"-LIB=work.lib", "-LIST=report.txt"});
  ASSERT_FALSE(Exists("work.lib-journal"));
  Transcript salvaged = Pomutil({"salvage", "work.lib", "new.lib"});
  EXPECT_EQ(salvaged.status, 0) << salvaged.err;
  // Four versions and not five: the addition of new.c was undone with the rest of the cut change.
  EXPECT_EQ(LinesOf(salvaged.out).back(),
            "work.lib: 4 versions kept, 0 versions lost, written to new.lib");
}

TEST_F(PomutilDamage, SalvageOverALinkReplacesTheLinkNotWhatItPointsTo) {
  Write("precious.txt", "keep me\n");
  std::filesystem::create_symlink(PathOf("precious.txt"), PathOf("link.lib"));
  Transcript run = Pomutil({"salvage", "work.lib", "link.lib", "--force"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Opening link.lib for writing would follow the link and overwrite this file. The new library
  // must take the place of the name instead.
  EXPECT_EQ(Read("precious.txt"), "keep me\n");
  EXPECT_FALSE(std::filesystem::is_symlink(PathOf("link.lib")));
  ExpectSound("link.lib", kWorkEntries);
}

struct SalvageCase {
  const char* name;
  std::function<void(PomutilDamage&)> apply;
  std::vector<int> surviving;  // indexes into the stored versions
};

TEST_F(PomutilDamage, SalvageGivesBackEveryVersionThatStillReads) {
  // The cut in the first case falls 150 bytes into the record of UTIL.C. Its data begin at 119, so
  // 31 of them are left, and a version that is only partly there must not be kept.
  std::vector<SalvageCase> cases{
      {"cut short inside UTIL.C",
       [](PomutilDamage& t) { t.Cut("work.lib", t.stored_[2].offset + 150); },
       {0, 1}},
      {"a zeroed tail from NOTES.TXT on",
       [](PomutilDamage& t) {
         // Zeroes everything from the record of NOTES.TXT to the end, including what stands behind
         // that version. The length of the file stays the same, so its size gives no hint of the
         // damage.
         std::int64_t from = t.stored_[3].offset;
         t.Patch("work.lib", from,
                 std::string(static_cast<std::size_t>(t.Size("work.lib") - from), '\0'));
       },
       {0, 1, 2}},
      {"version 2 of HELLO.C overwritten",
       [](PomutilDamage& t) {
         t.Patch("work.lib", t.stored_[1].offset,
                 std::string(static_cast<std::size_t>(t.stored_[1].size), '\xa5'));
       },
       {0, 2, 3}},
      {"a bad header",
       [](PomutilDamage& t) { t.Patch("work.lib", 0, std::string(64, '\x5a')); },
       {0, 1, 2, 3}},
  };
  for (SalvageCase& c : cases) {
    stored_ = MakeWorkLibrary("work.lib");
    // Salvage refuses a target that exists unless --force is given, so the result of the round
    // before has to go.
    std::filesystem::remove(PathOf("new.lib"));
    c.apply(*this);
    Transcript run = Pomutil({"salvage", "work.lib", "new.lib"});
    // Status 1 also holds for the bad header, where all four versions survive: something was lost
    // even so, and the line checked next says what.
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find("\nlost: "), std::string::npos) << c.name;
    Transcript verify = Pomutil({"verify", "new.lib"});
    EXPECT_EQ(verify.status, 0) << c.name << "\n" << verify.out;
    for (std::size_t i = 0; i < stored_.size(); ++i) {
      const StoredVersion& v = stored_[i];
      bool survives = std::find(c.surviving.begin(), c.surviving.end(), i) != c.surviving.end();
      Transcript cat = Pomutil({"cat", "new.lib", v.member, "--version", std::to_string(v.number)});
      // A version that was not saved is expected to be absent, which cat answers with status 2.
      // Status 1 would mean that it was carried over with damaged data.
      EXPECT_EQ(cat.status, survives ? 0 : 2) << c.name << ": " << v.member << " " << v.number;
      if (survives) {
        EXPECT_EQ(cat.out, v.bytes) << c.name << ": " << v.member << " " << v.number;
      }
      std::string kept = "kept: offset " + std::to_string(v.offset) + ": version " +
                         std::to_string(v.number) + " of " + v.member + ", ";
      // The report is held to both directions: a kept line for each survivor and none for the
      // others. The offset in it is the place in the old file, since that is what stored_ knows.
      EXPECT_EQ(run.out.find(kept) != std::string::npos, survives) << c.name << ": " << kept;
    }
    nlohmann::json listing = nlohmann::json::parse(Pomutil({"ls", "new.lib", "--json"}).out);
    EXPECT_EQ(listing["description"], "My tools") << c.name;
  }
}

TEST_F(PomutilDamage, SalvageKeepsGroupsAndClassesAroundAnOverwrittenVersion) {
  // Overwrites the record of version 2 of HELLO.C over its full size. Salvage then has to find the
  // next record behind a stretch that does not read as one.
  Patch("work.lib", stored_[1].offset,
        std::string(static_cast<std::size_t>(stored_[1].size), '\xa5'));
  ASSERT_EQ(Pomutil({"salvage", "work.lib", "new.lib"}).status, 1);
  nlohmann::json listing = nlohmann::json::parse(Pomutil({"ls", "new.lib", "--json"}).out);
  EXPECT_EQ(listing["groups"][0]["members"], nlohmann::json::array({"HELLO.C", "UTIL.C"}));
  EXPECT_EQ(listing["classes"][1]["name"], "BOTH");
  // The class held versions 1 and 2 of HELLO.C. The lost one must go from its list as well, or the
  // class would name a version the library does not have.
  EXPECT_EQ(listing["classes"][1]["versions"],
            nlohmann::json::parse(R"([{"member":"HELLO.C","version":1}])"));
  // The last version stays 2 although that version is lost. If it fell back to 1, the next version
  // added would get the number 2 a second time.
  EXPECT_EQ(listing["members"][0]["last_version"], 2);
  // The next version added continues the numbering.
  StoredVersion next = AddVersion("new.lib", "hello.c", "again\n");
  EXPECT_EQ(next.number, 3);
}

// What salvage keeps of a record depends on records elsewhere in the file, before it or behind
// it: the first of two versions with one number is kept, and a class slot naming a class the file
// does not hold is cleared, wherever the class records stand.
TEST_F(PomutilDamage, SalvageKeepsTheFirstOfTwoVersionsWithOneNumberAndNoSlotOfNoClass) {
  constexpr std::int64_t kVersionNumber = 12;  // in a version record
  constexpr std::int64_t kClassSlots = 67;
  PutS32At("work.lib", stored_[1].offset + kVersionNumber, 1);  // HELLO.C 2 says it is 1
  // Class slots take 4 bytes each, so this is the second slot of UTIL.C. Its first slot stays as
  // it was, which lets the test see that only the slot with the unknown class is cleared.
  PutS32At("work.lib", stored_[2].offset + kClassSlots + 4, 77);  // UTIL.C 1 in class 77 too
  Transcript run = Pomutil({"salvage", "work.lib", "new.lib"});
  EXPECT_EQ(run.status, 1) << run.err;
  std::vector<std::string> lines = LinesOf(run.out);
  ASSERT_GE(lines.size(), 3u) << run.out;
  // The line before the summary is the only loss. It names version 1 because the patched record
  // now says so, at the offset where version 2 used to stand.
  EXPECT_EQ(lines[lines.size() - 2], "lost: offset " + std::to_string(stored_[1].offset) +
                                         ": version 1 of HELLO.C: a second version with this "
                                         "number");
  EXPECT_EQ(lines.back(), "work.lib: 3 versions kept, 1 version lost, written to new.lib");
  for (int i : {0, 2, 3}) {
    const StoredVersion& v = stored_[static_cast<std::size_t>(i)];
    EXPECT_NE(run.out.find("kept: offset " + std::to_string(v.offset) + ": version " +
                           std::to_string(v.number) + " of " + v.member + ", "),
              std::string::npos)
        << v.member;
  }
  // One version fewer makes 12 entries. That verify finds nothing also shows that no slot with
  // class 77 came along.
  ExpectSound("new.lib", kWorkEntries - 1);
  // Both records claim number 1, so the bytes decide which of them was kept: they must be those of
  // the record that stands first in the file.
  EXPECT_EQ(Pomutil({"cat", "new.lib", "HELLO.C", "--version", "1"}).out, stored_[0].bytes);
  nlohmann::json listing = nlohmann::json::parse(Pomutil({"ls", "new.lib", "--json"}).out);
  EXPECT_EQ(listing["classes"][0]["versions"],
            nlohmann::json::parse(R"([{"member":"HELLO.C","version":1},
                                      {"member":"UTIL.C","version":1}])"));
  EXPECT_EQ(listing["classes"][1]["versions"],
            nlohmann::json::parse(R"([{"member":"HELLO.C","version":1}])"));
}

// The engine's files, on which change() is done once, as the new library's file is made.
class ChangedWhileWritten : public FaultyFileSystem {
 public:
  // The first argument is the beginning of the paths to watch for, the second what to do when a
  // file is made at one of them.
  ChangedWhileWritten(std::string written, std::function<void()> change)
      : written_(std::move(written)), change_(std::move(change)) {}
  // Both ways of making a file are watched, so the change takes place whichever one the engine
  // chooses, and before the file is there.
  std::unique_ptr<FileStream> Open(const char* path, const char* mode) override {
    Made(path);
    return FaultyFileSystem::Open(path, mode);
  }
  std::unique_ptr<FileStream> CreateUnnamed(const char* path, const char* mode) override {
    Made(path);
    return FaultyFileSystem::CreateUnnamed(path, mode);
  }

 private:
  void Made(const std::string& path) {
    // The test for a beginning also catches a working name formed by adding to the target's name.
    // exchange empties change_ before the call, so the change happens once, even if it should open
    // files itself.
    if (change_ && path.starts_with(written_)) std::exchange(change_, nullptr)();
  }
  std::string written_;
  std::function<void()> change_;
};

// Salvage reads the damaged file once to choose and again to copy: a file that changed in
// between (another program that ignores the lock) gives no new library.
TEST_F(PomutilDamage, SalvageOfALibraryChangedWhileItIsCopiedWritesNothing) {
  const std::string library = PathOf("work.lib");
  const std::string copy = PathOf("new.lib");
  SalvageReport report;
  {
    // A first run with a change that does nothing must succeed. This shows that the watching alone
    // does not make salvage fail, so the failures below come from the change. SalvageLibrary is
    // not handed the object, which therefore has to live through the call.
    ChangedWhileWritten unchanged(copy, [] {});
    ASSERT_EQ(SalvageLibrary(library.c_str(), copy.c_str(), false, &report), Result::kOk);
  }
  std::filesystem::remove(copy);
  // One cut falls exactly where the version record of NOTES.TXT begins, so only whole records
  // stand before it. The other takes a single byte off the last entry.
  for (std::int64_t cut : {stored_[3].offset, Size("work.lib") - 1}) {
    SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
    stored_ = MakeWorkLibrary("work.lib");
    ChangedWhileWritten changing(copy, [&] { Cut("work.lib", cut); });
    // The engine is called directly here, since the change has to come between the two readings of
    // one salvage, which a separate run of pomutil would not allow.
    EXPECT_EQ(SalvageLibrary(library.c_str(), copy.c_str(), false, &report),
              Result::kWriteFailed);
    EXPECT_FALSE(Exists("new.lib"));
  }
}

// The same holds for a change that leaves every record where it stood: a version the first scan
// chose must be met again as that version, sound, or the new library's member records would not
// count what it holds; and the data copied must be those summed, also when another library was
// put under the name after the copy began.
TEST_F(PomutilDamage, SalvageOfALibraryChangedWhereItsRecordsStandWritesNothing) {
  constexpr std::int64_t kVersionNumber = 12;  // in a version record
  const std::string library = PathOf("work.lib");
  const std::string copy = PathOf("new.lib");
  struct Case {
    const char* what;
    std::function<void(PomutilDamage&)> change;
  };
  const Case cases[] = {
      {"a version renumbered",
       [](PomutilDamage& t) { t.PutS32At("work.lib", t.stored_[1].offset + kVersionNumber, 7); }},
      {"a version's data damaged",
       [](PomutilDamage& t) { t.Patch("work.lib", t.stored_[0].offset + 119, "#"); }},
      {"a sound library of other data put under its name",
       [](PomutilDamage& t) {
         // Builds a library that verifies by itself but is not the one first read: the first data
         // byte goes up by one, and so does the stored sum. The checksum stands right behind the
         // data and has to be raised with them, or the damage alone would give the change away.
         const StoredVersion& v = t.stored_[0];
         std::filesystem::copy_file(t.PathOf("work.lib"), t.PathOf("other.lib"));
         t.Patch("other.lib", v.offset + 119, std::string(1, static_cast<char>(v.bytes[0] + 1)));
         std::int64_t sum_at = v.offset + 119 + static_cast<std::int64_t>(v.bytes.size());
         std::ifstream file(t.PathOf("other.lib"), std::ios::binary);
         file.seekg(sum_at);
         unsigned char sum[4] = {};
         file.read(reinterpret_cast<char*>(sum), 4);
         t.PutS32At("other.lib", sum_at, static_cast<std::int32_t>(GetS32(sum) + 1));
         // The rename exchanges the name in one step. A program that already has the old file open
         // goes on reading that one, while opening the name again gives the other library.
         std::filesystem::rename(t.PathOf("other.lib"), t.PathOf("work.lib"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stored_ = MakeWorkLibrary("work.lib");
    SalvageReport report;
    ChangedWhileWritten changing(copy, [&] { c.change(*this); });
    EXPECT_EQ(SalvageLibrary(library.c_str(), copy.c_str(), false, &report),
              Result::kWriteFailed);
    EXPECT_FALSE(Exists("new.lib"));
    // Clears away a library that a failed round may have left, so that the next case is judged by
    // its own result.
    std::filesystem::remove(copy);
  }
}

TEST_F(PomutilDamage, SalvageLeavesOutBadChecksumsUnlessAskedToKeepThem) {
  // Changes the first data byte of version 1 of HELLO.C, so that "int" reads "#nt", and leaves
  // length and checksum alone.
  Patch("work.lib", stored_[0].offset + 119, "#");
  Transcript strict = Pomutil({"salvage", "work.lib", "strict.lib"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.out.find("lost: offset " + std::to_string(stored_[0].offset) +
                            ": version 1 of HELLO.C: data do not match their checksum\n"),
            std::string::npos)
      << strict.out;
  EXPECT_EQ(Pomutil({"cat", "strict.lib", "HELLO.C", "--version", "1"}).status, 2);
  ExpectSound("strict.lib", kWorkEntries - 1);

  Transcript kept = Pomutil({"salvage", "work.lib", "kept.lib", "--keep-bad-checksums"});
  // Status 1 although nothing was left out: the option keeps the version but does not make it
  // sound.
  EXPECT_EQ(kept.status, 1) << kept.out;
  EXPECT_NE(kept.out.find("kept: offset " + std::to_string(stored_[0].offset) +
                          ": version 1 of HELLO.C, 29 bytes, data do not match their checksum\n"),
            std::string::npos)
      << kept.out;
  Transcript cat = Pomutil({"cat", "kept.lib", "HELLO.C", "--version", "1"});
  EXPECT_EQ(cat.status, 1);
  EXPECT_EQ(cat.out, "#nt main(void) { return 0; }\n");
  // The checksum is carried over as it was. A newly computed one would hide the damage, and verify
  // could no longer find it.
  EXPECT_EQ(Pomutil({"verify", "kept.lib"}).status, 1);
}

TEST_F(PomutilDamage, ADamagedLibraryWithAPasswordStillAsksForIt) {
  MakeWorkLibrary("secret.lib", "Sesame");
  // Tears only the last entry, so the data item with the password stays whole and the password can
  // still be checked.
  Cut("secret.lib", Size("secret.lib") - 3);
  EXPECT_EQ(Pomutil({"verify", "secret.lib"}).status, 2);
  EXPECT_EQ(Pomutil({"salvage", "secret.lib", "open.lib"}).status, 2);
  EXPECT_FALSE(Exists("open.lib"));
  // Compare the same command without the password above: 2 says that it was refused, 1 that it
  // looked and found the damage.
  EXPECT_EQ(Pomutil({"verify", "secret.lib", "--password", "Sesame"}).status, 1);
  EXPECT_EQ(Pomutil({"salvage", "secret.lib", "open.lib", "--password", "Sesame"}).status, 1);
  EXPECT_EQ(Pomutil({"ls", "open.lib"}).status, 2);  // the password came along
  EXPECT_EQ(Pomutil({"ls", "open.lib", "--password", "Sesame"}).status, 0);
}

}  // namespace

namespace {

// A data item's value damaged in place: where its record stands, for the report lines.
class PomutilDamagedItem : public PomutilDamage {
 protected:
  // Overwrites the first byte of the value that follows the item's name; returns the offset of
  // the item's record.
  std::int64_t DamageItem(const std::string& library, const std::string& item, char byte) {
    std::string bytes = Read(library);
    // The zero byte that ends the name belongs to the search, so longer text that only begins with
    // it does not match.
    std::size_t name = bytes.find(item + std::string(1, '\0'));
    // An EXPECT, because the ASSERT macros return without a value and cannot stand in a function
    // that gives one back.
    EXPECT_NE(name, std::string::npos);
    // The value follows the zero byte directly. For DESCRIPTION, 11 letters long, it begins 12
    // bytes after the start of the name.
    Patch(library, static_cast<std::int64_t>(name + item.size() + 1), std::string(1, byte));
    // The name begins 12 bytes into the record, so going back by these gives the offset that the
    // reports name.
    return static_cast<std::int64_t>(name) - 12;
  }
  // The line end is part of the search, so the report must not go on behind the expected text.
  // What stands before it on the same line is not looked at.
  bool Says(const Transcript& run, const std::string& line) {
    return run.out.find(line + "\n") != std::string::npos;
  }
};

TEST_F(PomutilDamagedItem, ADamagedDescriptionIsReportedAndLeftOutUnlessKept) {
  std::int64_t at = DamageItem("work.lib", "DESCRIPTION", 'N');
  EXPECT_EQ(Pomutil({"verify", "work.lib"}).status, 1);
  Transcript strict = Pomutil({"salvage", "work.lib", "strict.lib"});
  EXPECT_EQ(strict.status, 1) << strict.out;
  EXPECT_TRUE(Says(strict, "lost: offset " + std::to_string(at) +
                               ": data item DESCRIPTION: its value does not match its checksum"))
      << strict.out;
  // The count stays 13: the damaged description is not dropped as an entry but written with an
  // empty value, as the next check shows.
  ExpectSound("strict.lib", kWorkEntries);
  EXPECT_EQ(nlohmann::json::parse(Pomutil({"ls", "strict.lib", "--json"}).out)["description"], "");

  Transcript kept = Pomutil({"salvage", "work.lib", "kept.lib", "--keep-bad-checksums"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_TRUE(Says(kept, "kept: offset " + std::to_string(at) +
                             ": data item DESCRIPTION, its value does not match its checksum"))
      << kept.out;
  EXPECT_EQ(nlohmann::json::parse(Pomutil({"ls", "kept.lib", "--json"}).out)["description"],
            "Ny tools");
}

TEST_F(PomutilDamagedItem, ADamagedPasswordIsReportedWithoutOneAndNeverCarriedOver) {
  // Each case gives the password the library had before the damage, the options for salvage, the
  // end of the message and the password of the new library.
  struct Case {
    const char* password;  // of the library, before the damage
    std::vector<std::string> given;
    const char* new_library_has;
    const char* opens_with;  // the password that opens the new library ("" for none)
  };
  for (const Case& c : {Case{nullptr, {}, "no password", ""},
                        Case{"Sesame", {}, "no password", ""},
                        Case{"Sesame", {"--password", "Open"}, "the password given instead",
                             "Open"}}) {
    MakeWorkLibrary("pw.lib", c.password);
    std::filesystem::remove(PathOf("new.lib"));
    std::int64_t at = DamageItem("pw.lib", "DATE", 'X');
    std::vector<std::string> verify = {"verify", "pw.lib"};
    // Asked without a password, also where the library had one: a value that fails its checksum
    // cannot be used to refuse anybody. The status is therefore 1 for the damage and not 2.
    Transcript checked = Pomutil(verify);
    EXPECT_EQ(checked.status, 1) << checked.err;
    EXPECT_EQ(checked.err, "");
    EXPECT_NE(checked.out.find("offset " + std::to_string(at) + ": entry 2, data item DATE: "),
              std::string::npos)
        << checked.out;
    std::vector<std::string> salvage = {"salvage", "pw.lib", "new.lib"};
    salvage.insert(salvage.end(), c.given.begin(), c.given.end());
    Transcript run = Pomutil(salvage);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Says(run, "lost: offset " + std::to_string(at) +
                              ": data item DATE, the password: its value does not match its "
                              "checksum; the new library has " + c.new_library_has))
        << run.out;
    // Where no password was given to salvage, the new library opens without one. Otherwise it must
    // ask, which shows that the given password was really set.
    EXPECT_EQ(Pomutil({"ls", "new.lib"}).status, *c.opens_with == '\0' ? 0 : 2);
    // For the cases without a password this passes an empty one, which a library without a
    // password accepts.
    EXPECT_EQ(Pomutil({"ls", "new.lib", "--password", c.opens_with}).status, 0);
    // ExpectSound passes no option, so the password reaches it through the variable. It has to be
    // cleared afterwards, because the next round runs verify and salvage without a password on
    // purpose.
    environment_ = {{"POMREL_PASSWORD", c.opens_with}};
    ExpectSound("new.lib", kWorkEntries);
    environment_.clear();
  }
}

}  // namespace
