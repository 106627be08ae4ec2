// What the engine refuses or reports: extraction outside the current directory or over the
// library, names longer than their fields, failed writes, and sizes past the s32 offsets; a failed
// add leaves the member record's counts as they were.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// Puts a library through hostile names, refused targets, failing writes and oversized sources, and
// compares the results returned with what is left on disk and in the library's counts. The tests
// work in a subfolder, so that a file written outside it shows in the listing of its parent. For
// hostile names, BuildHostileBase makes a sound library and closes it, RenameStored patches its
// bytes, and the test opens it again to extract. For failures, a FaultyFileSystem is told which
// path to fail, and from which byte, ahead of the calls under test. Several tests then reopen the
// library, so that the counts come from the file and not from memory.
class SafetyTest : public EngineTest {
 protected:
  // Works in folder_/inner, so that anything written outside it shows.
  void SetUp() override {
    // The base class goes first, because inner is created relative to the folder it has made
    // current.
    EngineTest::SetUp();
    fs::create_directory("inner");
    fs::current_path("inner");
  }
  static std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorted names can be compared with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Overwrites the stored name of the member ABCDEF: its member record (same length) and, when
  // given, its version's name field.
  static void RenameStored(std::int64_t module_at, std::int64_t version_at,
                           const std::string& module_name, const std::string& version_name) {
    // Callers hold no open library here, since the whole file is read, patched by position and
    // written back. Neither replacement may change the file's length, or everything behind it
    // would shift.
    std::string bytes = ReadFile("TEST.LIB");
    // An empty module_name leaves the member record alone: replacing six bytes with none would
    // shorten the file. The names that are passed have six characters, as ABCDEF has, for example
    // "../E.C" and "/TMP/E".
    if (!module_name.empty()) bytes.replace(module_at + 12, 6, module_name);
    // The version's name sits in a field of 13 bytes and is replaced as a whole, so a shorter
    // name, even an empty one, moves nothing behind it.
    bytes.replace(version_at + 12 + 14, 13, Bytes().Fixed(13, version_name).str());
    WriteFile("TEST.LIB", bytes);
  }
  // A library with member ABCDEF (content "hostile"), in group G and class C.
  void BuildHostileBase(std::int64_t* module_at, std::int64_t* version_at) {
    // The library closes when this function returns, so callers are given offsets into the file,
    // which RenameStored can still use, and not pointers to entries.
    auto library = CreateAndOpen();
    LIBFILE* version = nullptr;
    WriteSource("src/abcdef", "hostile");
    ASSERT_EQ(Add(*library, "src/abcdef", &version), Result::kOk);
    *version_at = version->Offset();
    LIBMODULE* module = nullptr;
    ASSERT_EQ(library->Find(Text("ABCDEF"), nullptr, kTypeModule, &module), Result::kOk);
    *module_at = module->Offset();
    ASSERT_EQ(library->AddGroup(Text("g"), ""), Result::kOk);
    ASSERT_EQ(library->AddClass(Text("c"), ""), Result::kOk);
    ASSERT_EQ(library->AddToGroup(Text("abcdef"), Text("g")), Result::kOk);
    ASSERT_EQ(library->AddToClass(Text("c"), Text("abcdef"), "1"), Result::kOk);
  }
};

TEST_F(SafetyTest, StoredNamesWithDirectoriesExtractIntoTheCurrentDirectory) {
  std::int64_t module_at = 0, version_at = 0;
  BuildHostileBase(&module_at, &version_at);
  for (const std::string& stored :
       {std::string("../E.C"), std::string("..\\E.C"), std::string("/TMP/E")}) {
    SCOPED_TRACE(stored);
    // Both records get the name: extraction by member name has to find it in the member record,
    // and the version carries a name of its own. Patching by position lets each round overwrite
    // the name left by the round before.
    RenameStored(module_at, version_at, stored, stored);
    // What follows the last separator of either kind: "../E.C" and "..\E.C" give "E.C", "/TMP/E"
    // gives "E".
    std::string expected = stored.substr(stored.find_last_of("/\\") + 1);
    // By member name, by group and by class, each on a freshly opened library, since all three
    // must drop the directories.
    for (int way = 0; way < 3; ++way) {
      auto library = Open();
      Result status = way == 0   ? library->Extract(Text(stored), nullptr, nullptr)
                      : way == 1 ? library->ExtractGroup(Text("g"))
                                 : library->ExtractClass(Text("c"));
      EXPECT_EQ(status, Result::kOk) << "way " << way;
      EXPECT_EQ(ReadFile(expected), "hostile") << "way " << way;
      // Removed so that the next way has to write the file itself and cannot pass on this one's
      // output.
      fs::remove(expected);
    }
    // Had "../E.C" been followed as a path, E.C would stand here beside inner.
    EXPECT_EQ(Listing(".."), std::vector<std::string>{"inner"});
    EXPECT_FALSE(FileExists("/TMP/E"));
  }
}

TEST_F(SafetyTest, EmptyDotAndDotDotAreRefusedAsTargets) {
  std::int64_t module_at = 0, version_at = 0;
  BuildHostileBase(&module_at, &version_at);
  std::vector<std::string> before = Listing(".");
  {
    auto library = Open();
    // In each of these the part after the last separator is empty, "." or "..", so no file name is
    // left. An empty target is not the same as a null one, which stands for the member's own name.
    for (const char* target : {"", ".", "..", "dir/..", "dir\\.", "out/"}) {
      EXPECT_EQ(library->Extract(Text("abcdef"), nullptr, target), Result::kWriteFailed)
          << "'" << target << "'";
    }
  }
  for (const std::string& stored : {std::string(""), std::string("."), std::string("..")}) {
    // Only the version's name changes. The member is still ABCDEF, so the class still leads to it
    // and the refusal comes from the name to be written.
    RenameStored(module_at, version_at, "", stored);
    auto library = Open();
    EXPECT_EQ(library->ExtractClass(Text("c")), Result::kWriteFailed) << "'" << stored << "'";
  }
  EXPECT_EQ(Listing("."), before);
  EXPECT_EQ(Listing(".."), std::vector<std::string>{"inner"});
}

TEST_F(SafetyTest, ExtractionNeverWritesOverTheOpenLibrary) {
  {
    auto library = CreateAndOpen();
    // Stored as TEST.LIB, so extracting this member under its own name would land on the library
    // itself.
    ASSERT_EQ(AddContent(*library, "src/test.lib", "not a library"), Result::kOk);
    ASSERT_EQ(AddContent(*library, "src/other.c", "other"), Result::kOk);
    ASSERT_EQ(library->AddGroup(Text("g"), ""), Result::kOk);
    ASSERT_EQ(library->AddClass(Text("c"), ""), Result::kOk);
    ASSERT_EQ(library->AddToGroup(Text("test.lib"), Text("g")), Result::kOk);
    ASSERT_EQ(library->AddToClass(Text("c"), Text("test.lib"), nullptr), Result::kOk);
  }
  // Both links reach the library's file under another name, so comparing path texts would not be
  // enough to refuse them.
  fs::create_symlink("TEST.LIB", "link.lib");
  fs::create_hard_link("TEST.LIB", "hard.lib");
  std::string original = ReadFile("TEST.LIB");
  std::string absolute = (fs::current_path() / "TEST.LIB").string();
  // The library is opened by relative and by absolute path, because the targets below are relative
  // and must be recognised either way.
  for (const std::string& opened : {std::string("TEST.LIB"), absolute}) {
    SCOPED_TRACE(opened);
    auto library = Open(opened);
    EXPECT_EQ(library->Extract(Text("test.lib"), nullptr, nullptr), Result::kWriteFailed);
    for (const char* target : {"TEST.LIB", "./TEST.LIB", "link.lib", "hard.lib"}) {
      EXPECT_EQ(library->Extract(Text("other.c"), nullptr, target), Result::kWriteFailed) << target;
    }
    EXPECT_EQ(library->ExtractGroup(Text("g")), Result::kWriteFailed);
    EXPECT_EQ(library->ExtractClass(Text("c")), Result::kWriteFailed);
    EXPECT_EQ(library->Compress("TEST.LIB"), Result::kWriteFailed);
    EXPECT_EQ(library->Compress("link.lib"), Result::kWriteFailed);
    EXPECT_EQ(library->Compress("hard.lib"), Result::kWriteFailed);
    EXPECT_EQ(ReadFile("TEST.LIB"), original);
    // A name that merely differs from the library's is fine.
    EXPECT_EQ(library->Extract(Text("other.c"), nullptr, "TEST.LIB.C"), Result::kOk);
  }
}

TEST_F(SafetyTest, MemberNamesLongerThanTwelveAreRefusedBeforeAnythingIsWritten) {
  auto library = CreateAndOpen();
  std::string before = ReadFile("TEST.LIB");
  // A pointer that is neither null nor usable: the check below for null then proves that a refused
  // Add cleared it.
  LIBFILE* version = reinterpret_cast<LIBFILE*>(1);
  WriteSource("src/abcdefghi.txt", "13 characters");
  EXPECT_EQ(Add(*library, "src/abcdefghi.txt", &version), Result::kNoName);
  EXPECT_EQ(version, nullptr);
  // Nothing follows the separator, so there is no name to store.
  EXPECT_EQ(Add(*library, "src/"), Result::kNoName);
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
  EXPECT_EQ(library->CountEntries(kTypeModule, EntryState::kActive), 0);

  WriteSource("src/abcdefgh.txt", "12 characters");
  ASSERT_EQ(Add(*library, "src/abcdefgh.txt", &version), Result::kOk);
  EXPECT_STREQ(version->Name(), "ABCDEFGH.TXT");
  std::string bytes = ReadFile("TEST.LIB");
  // Twelve characters are the most that leave room for the closing null in the 13-byte field,
  // which lies where RenameStored patches it.
  EXPECT_EQ(bytes.substr(version->Offset() + 12 + 14, 13), std::string("ABCDEFGH.TXT") + '\0');
}

TEST_F(SafetyTest, VariableStringsNeverPassTheirBuffer) {
  const std::string long_text(100, 'x');
  auto library = CreateAndOpen();
  EXPECT_EQ(library->AddGroup(Text(""), "no name"), Result::kNoName);
  struct Attempt {
    const char* what;
    std::function<Result()> call;
  };
  // Each attempt passes 100 characters, more than the 79 that may be stored. Cutting the text and
  // refusing it are both accepted; what counts is what the reopened library holds.
  for (const Attempt& a : {
           Attempt{"group name", [&] { return library->AddGroup(Text(long_text), ""); }},
           Attempt{"group description",
                   [&] { return library->AddGroup(Text("g"), long_text.c_str()); }},
           Attempt{"class name", [&] { return library->AddClass(Text(long_text), ""); }},
           Attempt{"class description",
                   [&] { return library->AddClass(Text("c"), long_text.c_str()); }},
           Attempt{"data name", [&] { return library->AddData(Text(long_text), "v"); }},
           Attempt{"data value", [&] { return library->AddData(Text("note"), long_text.c_str()); }},
       }) {
    Result status = a.call();
    EXPECT_TRUE(status == Result::kOk || status == Result::kNoName) << a.what << ": " << status;
  }
  // Closed before reopening, so that the lengths checked are those of strings read back from the
  // file.
  library.reset();
  auto reopened = Open();
  for (s16 type : {kTypeData, kTypeGroup, kTypeClass}) {
    reopened->ForEachActive(type, [&](LIBENTRY* entry) {
      if (type == kTypeData) {
        auto* item = static_cast<LIBDATA*>(entry);
        EXPECT_LE(std::string(item->name).size(), 79u);
        EXPECT_LE(std::string(item->value).size(), 79u);
      } else {
        // Groups and classes are both read through LIBSET, which holds the name and description
        // they share.
        auto* set = static_cast<LIBSET*>(entry);
        EXPECT_LE(std::string(set->name).size(), 79u);
        EXPECT_LE(std::string(set->description).size(), 79u);
      }
    });
  }
}

TEST_F(SafetyTest, ExtractionReportsATargetThatCannotBeOpened) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "src/a.c", std::string(1500, 'a')), Result::kOk);
  ASSERT_EQ(library->AddGroup(Text("g"), ""), Result::kOk);
  ASSERT_EQ(library->AddClass(Text("c"), ""), Result::kOk);
  ASSERT_EQ(library->AddToGroup(Text("a.c"), Text("g")), Result::kOk);
  ASSERT_EQ(library->AddToClass(Text("c"), Text("a.c"), nullptr), Result::kOk);
  FaultyFileSystem files;
  files.RefuseOpen("A.C");
  EXPECT_EQ(library->Extract(Text("a.c"), nullptr, nullptr), Result::kWriteFailed);
  EXPECT_EQ(library->ExtractGroup(Text("g")), Result::kWriteFailed);
  EXPECT_EQ(library->ExtractClass(Text("c")), Result::kWriteFailed);
}

// Every file the engine writes besides the library: one it cannot create, and one whose writes
// fail from any of several bytes, is reported, and leaves the old file under its name and no
// temporary file beside it; a new one whose writes fail only past its end is made.
TEST_F(SafetyTest, AnOutputThatFailsIsReportedAndLeavesTheOldFileAndNoTemporaryFile) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", std::string(1500, 'a')), Result::kOk);
  fs::create_directory("adir");
  struct Output {
    const char* target;
    // Takes the target as an argument, so that one call serves the uncreatable path, the failing
    // writes and the output that succeeds.
    std::function<Result(const char* target)> write;
    Result failure;
    const char* uncreatable;              // a target the output cannot be made under
    std::vector<std::int64_t> fail_from;  // writes failing from each of these bytes fail it
    std::int64_t size = 0;  // when not 0, a new output whose writes fail from here succeeds
  };
  // Where a size is given, the last failing byte is the one just before it: 1499 fails an
  // extraction of 1500 bytes and 1500 does not, and likewise 165 and 166 for a new library. The
  // uncreatable targets are an existing directory or a path in a folder that does not exist.
  const Output outputs[] = {
      {"A.C",
       [&](const char* target) { return library->Extract(Text("a.c"), nullptr, target); },
       Result::kWriteFailed,
       "adir",
       {0, 100, 512, 1499},
       1500},
      {"REPORT.TXT",
       [&](const char* target) { return library->List(target); },
       Result::kReportNotCreated,
       "missing/REPORT.TXT",
       {0, 100}},
      {"NEW.LIB",
       [&](const char* target) { return library->Compress(target); },
       Result::kWriteFailed,
       "missing/NEW.LIB",
       {0, 100, 300, 1000}},
      {"OTHER.LIB",
       [](const char* target) { return LIBRARY::Create(target, "desc", "pw"); },
       Result::kWriteFailed,
       "missing/NEW.LIB",
       {0, 64, 100, 165},
       166},
  };
  for (const Output& output : outputs) {
    EXPECT_EQ(output.write(output.uncreatable), output.failure) << output.uncreatable;
  }
  // An old file is put under every target, so that a failed output has something to spoil.
  for (const Output& output : outputs) WriteSource(output.target, "the old file\n");
  FaultyFileSystem files;
  for (const Output& output : outputs) {
    for (std::int64_t limit : output.fail_from) {
      files.FailWritesFrom(output.target, limit);
      EXPECT_EQ(output.write(output.target), output.failure) << output.target << " from " << limit;
      EXPECT_EQ(ReadFile(output.target), "the old file\n") << output.target;
      // Names sort by byte value, capitals first, so A.C and a.c are separate files at opposite
      // ends. A temporary file left behind would add a name to the list.
      EXPECT_EQ(Listing("."), (std::vector<std::string>{"A.C", "NEW.LIB", "OTHER.LIB", "REPORT.TXT",
                                                        "TEST.LIB", "a.c", "adir"}))
          << output.target;
    }
    if (output.size != 0) {
      // The old file goes first, so that the output is a new one. Its success also puts the name
      // back, which the listings checked for later outputs count on.
      fs::remove(output.target);
      files.FailWritesFrom(output.target, output.size);
      EXPECT_EQ(output.write(output.target), Result::kOk) << output.target;
    }
  }
}

TEST_F(SafetyTest, FailedWritesToTheLibraryAreReported) {
  {
    auto library = CreateAndOpen();
    ASSERT_EQ(AddContent(*library, "a.c", "a1"), Result::kOk);
    ASSERT_EQ(library->AddGroup(Text("g"), "Some text"), Result::kOk);
  }
  std::string original = ReadFile("TEST.LIB");
  FaultyFileSystem files;
  // With the limit at byte 0 every write to the library fails, wherever in the file it goes.
  files.FailWritesFrom("TEST.LIB", 0);
  auto library = Open();
  LIBFILE* version = nullptr;
  ASSERT_EQ(library->Find(Text("a.c"), nullptr, kTypeFile, &version), Result::kOk);
  LIBGROUP* group = nullptr;
  ASSERT_EQ(library->Find(Text("g"), nullptr, kTypeGroup, &group), Result::kOk);

  EXPECT_EQ(AddContent(*library, "a.c", "a2"), Result::kWriteFailed);
  EXPECT_EQ(AddContent(*library, "b.c", "b1"), Result::kWriteFailed);
  EXPECT_EQ(library->SetDescription(version, "text"), Result::kWriteFailed);
  EXPECT_EQ(library->SetDescription(group, "text"), Result::kWriteFailed);
  EXPECT_NE(library->AddGroup(Text("h"), ""), Result::kOk);
  // The failed add must not leave the group in memory either, where a later call would find it.
  EXPECT_EQ(library->Find(Text("h"), nullptr, kTypeGroup, &group), Result::kNotFound);
  EXPECT_NE(library->AddData(Text("note"), "x"), Result::kOk);
  EXPECT_EQ(library->DeleteVersion(Text("a.c"), nullptr), Result::kWriteFailed);
  EXPECT_EQ(ReadFile("TEST.LIB"), original);
}

TEST_F(SafetyTest, FailedVersionWriteRestoresTheMemberRecordsCounts) {
  std::int64_t end = 0;
  {
    auto library = CreateAndOpen();
    ASSERT_EQ(AddContent(*library, "a.c", "a1"), Result::kOk);
    ASSERT_EQ(AddContent(*library, "a.c", "a2"), Result::kOk);
    // The next record goes here, so the limits below are counted from this position.
    end = library->AppendPosition();
  }
  {
    FaultyFileSystem files;
    // The member record of A.C lies before end, so its counts can still be written, both when the
    // add raises them and when they are put back.
    files.FailWritesFrom("TEST.LIB", end + 100);  // the version's data and checksum fail
    auto library = Open();
    EXPECT_EQ(AddContent(*library, "a.c", std::string(200, 'x')), Result::kWriteFailed);
    EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{2, 2, 0}));
    EXPECT_EQ(library->LastVersion(Text("a.c")), 2);
  }
  {
    // A new member: its record (68 bytes) fits, its version does not.
    FaultyFileSystem files;
    files.FailWritesFrom("TEST.LIB", end + 68 + 100);
    auto library = Open();
    EXPECT_EQ(AddContent(*library, "b.c", std::string(200, 'x')), Result::kWriteFailed);
    std::vector<s32> counts = Counts(*library, "B.C");
    // Either outcome will do: no member record at all, or one that counts no versions.
    EXPECT_TRUE(counts.empty() || counts == (std::vector<s32>{0, 0, 0}));
  }
  auto library = Open();
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{2, 2, 0}));
  std::vector<s32> counts = Counts(*library, "B.C");
  EXPECT_TRUE(counts.empty() || counts == (std::vector<s32>{0, 0, 0}));
  EXPECT_EQ(library->CountEntries(kTypeFile, EntryState::kActive), 2);

  // The failed adds used up neither numbers nor the limit.
  LIBFILE* version = nullptr;
  WriteSource("a.c", "a3");
  ASSERT_EQ(Add(*library, "a.c", &version), Result::kOk);
  // The failed add would have been version 3, and its number is given out again. The next add is
  // refused, as three versions are the limit here.
  EXPECT_EQ(version->Version(), 3);
  EXPECT_EQ(AddContent(*library, "a.c", "a4"), Result::kTooManyVersions);
  WriteSource("b.c", "b1");
  ASSERT_EQ(Add(*library, "b.c", &version), Result::kOk);
  EXPECT_EQ(version->Version(), 1);
  EXPECT_EQ(Counts(*library, "B.C"), (std::vector<s32>{1, 1, 0}));
}

TEST_F(SafetyTest, UnreadableSourceIsAFailedAddThatChangesNoCounts) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "a1"), Result::kOk);
  FaultyFileSystem files;
  files.RefuseOpen("a.c");
  // Add is called directly, on the source that AddContent left behind before its opening was
  // refused.
  EXPECT_EQ(Add(*library, "a.c"), Result::kWriteFailed);
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{1, 1, 0}));
}

TEST_F(SafetyTest, SourceThatCannotBeReadInFullIsAFailedAdd) {
  {
    auto library = CreateAndOpen();
    ASSERT_EQ(AddContent(*library, "a.c", "a1"), Result::kOk);
    fs::create_directory("a.d");
    fs::create_directory("sub");
    // A directory has no bytes to read as a source. This one is named so that it counts as a new
    // version of the existing member A.C, while a.d would make a new member.
    fs::create_directory("sub/a.c");
    EXPECT_EQ(Add(*library, "a.d"), Result::kWriteFailed);      // a new member
    EXPECT_EQ(Add(*library, "sub/a.c"), Result::kWriteFailed);  // a new version of A.C
    EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{1, 1, 0}));
    EXPECT_EQ(library->CountEntries(kTypeModule, EntryState::kActive), 1);
  }
  auto library = Open();
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{1, 1, 0}));
  EXPECT_EQ(library->CountEntries(kTypeModule, EntryState::kActive), 1);
  EXPECT_EQ(library->CountEntries(kTypeFile, EntryState::kActive), 1);
}

TEST_F(SafetyTest, SizesPastTheS32OffsetsAreRefusedBeforeAnythingIsWritten) {
  // The library is a temporary that closes at the end of this statement, before the file is read
  // for comparison.
  ASSERT_EQ(AddContent(*CreateAndOpen(), "a.c", "a1"), Result::kOk);
  std::string before = ReadFile("TEST.LIB");
  FaultyFileSystem files;
  files.FailWritesFrom("TEST.LIB", 1 << 20);  // should a huge copy start, it stops here
  auto library = Open();
  // 3 << 30 is 3221225472, past the s32 maximum of 2147483647; cut to 32 bits it would turn
  // negative.
  files.FakeSize("HUGE.BIN", std::int64_t{3} << 30);
  // This size fits an s32 by itself, with 200 to spare. Only together with the bytes already in
  // the library and the records ahead of the data does it pass the limit.
  files.FakeSize("NEAR.BIN", 0x7FFFFFFF - 200);
  // 5 << 30 cut to 32 bits would be 1 << 30, a plausible positive size, so the check has to be
  // made on the 64-bit value. This source also adds to an existing member, where the other two
  // would make new ones.
  files.FakeSize("A.C", std::int64_t{5} << 30);
  for (const char* source : {"HUGE.BIN", "NEAR.BIN", "A.C"}) {
    LIBFILE* version = reinterpret_cast<LIBFILE*>(1);
    EXPECT_EQ(Add(*library, source, &version), Result::kWriteFailed) << source;
    EXPECT_EQ(version, nullptr);
  }
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
  EXPECT_EQ(library->CountEntries(kTypeModule, EntryState::kActive), 1);
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{1, 1, 0}));
}

}  // namespace
}  // namespace enginetest
