// The bytes on disk: a new library, a member added, an empty member, signed checksums, a deleted
// version. Every file is compared byte by byte with bytes built here from the record layouts.
#include <filesystem>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

class FormatTest : public EngineTest {
 protected:
  // The creation and change times a test cannot know in advance: read from the file, and checked
  // to lie within the test's run.
  void ExpectTimesWithinRun(const std::string& bytes, std::size_t offset) {
    // Both bounds are inclusive because the whole test can pass within a single tick of the clock.
    std::int32_t stored = S32At(bytes, offset);
    EXPECT_GE(stored, started_) << "time at " << offset;
    EXPECT_LE(stored, CalendarNow()) << "time at " << offset;
  }

  // Builds a library as Create should leave it. The two times are copied from actual, so comparing
  // the results says nothing about them; ExpectTimesWithinRun has to check them separately.
  // Description and password must be passed in their stored form, already padded or cut.
  std::string FreshLibrary(const std::string& name, const std::string& description,
                           const std::string& password, const std::string& actual) {
    HeaderFields header;
    // The 64 fixed bytes plus the name's NUL make 65; with the 8 letters of TEST.LIB the first
    // item starts at 73.
    header.header_length = 65 + static_cast<std::int32_t>(name.size());
    header.creation_time = S32At(actual, 56);
    header.change_time = S32At(actual, 60);
    std::int64_t description_at = header.header_length;
    std::string description_item = DataItemRecord(description_at, "DESCRIPTION", description);
    return HeaderRecord(header) + Bytes().String(name).str() + description_item +
           DataItemRecord(description_at + static_cast<std::int64_t>(description_item.size()),
                          "DATE", password);
  }

  // TEST.LIB with MAIN.C added from the ten bytes "0123456789".
  std::string WithMainC(const std::string& actual, int version_status = 1, int active = 4,
                        int deleted = 0, int module_active = 1, int module_deleted = 0) {
    HeaderFields header;
    // The default of 4 active entries counts the two data items, the member and its version.
    header.active = active;
    header.deleted = deleted;
    header.creation_time = S32At(actual, 56);
    header.change_time = S32At(actual, 60);
    // The version lies at 236, after the member's 71 bytes at 165. Its added time follows a
    // 12-byte entry header and 103 bytes of body, and is taken from the file like the header
    // times.
    VersionFields version = AddedVersion("MAIN.C", S32At(actual, 236 + 12 + 103));
    version.status = version_status;
    // FreshLibrary writes the counts of an empty library, so its first 64 bytes are swapped for
    // the header built above. The name behind them stays.
    return FreshLibrary("TEST.LIB", std::string(28, ' '), std::string(13, ' '), actual)
               .replace(0, 64, HeaderRecord(header)) +
           ModuleRecord(165, "MAIN.C", 1, module_active, module_deleted) +
           VersionRecord(236, version, "0123456789");
  }

  // Set when the fixture is constructed, before the test body runs, so it is a lower bound for
  // each time the test stores.
  std::int32_t started_ = CalendarNow();
};

TEST_F(FormatTest, NewLibraryIs165BytesWithBothDataItems) {
  ASSERT_EQ(LIBRARY::Create("TEST.LIB", nullptr, nullptr), Result::kOk);
  std::string actual = ReadFile("TEST.LIB");
  ASSERT_EQ(actual.size(), 165u);
  EXPECT_EQ(actual, FreshLibrary("TEST.LIB", std::string(28, ' '), std::string(13, ' '), actual));
  // These literal offsets and sums do not go through the record builders, so an error in a
  // builder's layout cannot hide here. A blank is 32, which gives 28 * 32 = 896 and 13 * 32 = 416.
  EXPECT_EQ(S32At(actual, 0), 73);
  EXPECT_EQ(S32At(actual, 73 + 4), 73);    // DESCRIPTION's offset field
  EXPECT_EQ(S32At(actual, 126), 896);      // its checksum: 28 blanks
  EXPECT_EQ(S32At(actual, 130 + 4), 130);  // DATE's offset field
  EXPECT_EQ(S32At(actual, 161), 416);      // its checksum: 13 blanks
  ExpectTimesWithinRun(actual, 56);
  EXPECT_EQ(S32At(actual, 56), S32At(actual, 60));
}

TEST_F(FormatTest, DescriptionPasswordAndNameAreStoredAsGiven) {
  struct Case {
    const char* path;
    const char* description;
    const char* password;
    std::string description_value;
    std::string password_value;
  };
  // Create does not make missing folders, so this one has to exist first.
  std::filesystem::create_directory("sub");
  // Empty strings give the same blank fields as null. Short values are padded with blanks, values
  // of exactly 28 and 13 characters fit whole, and longer ones are cut. The name keeps its folder
  // and its case, so "sub/My.lib" makes the header 65 + 10 = 75 bytes long and moves both items.
  for (const Case& c : {
           Case{"A.LIB", "Test library", "secret", "Test library" + std::string(16, ' '),
                "secret" + std::string(7, ' ')},
           Case{"B.LIB", "", "", std::string(28, ' '), std::string(13, ' ')},
           Case{"sub/My.lib", "exactly twenty-eight chars!!", "thirteen-char",
                "exactly twenty-eight chars!!", "thirteen-char"},
           Case{"C.LIB", "a description much longer than twenty-eight", "a password too long",
                "a description much longer th", "a password to"},
       }) {
    ASSERT_EQ(LIBRARY::Create(c.path, c.description, c.password), Result::kOk) << c.path;
    std::string actual = ReadFile(c.path);
    EXPECT_EQ(actual, FreshLibrary(c.path, c.description_value, c.password_value, actual))
        << c.path;
  }
}

TEST_F(FormatTest, AddingMainCAppendsMemberRecordAndVersion) {
  auto library = CreateAndOpen();
  WriteSource("C:\\SRC\\main.c", "0123456789");
  Text path("C:\\SRC\\main.c");
  LIBFILE* version = nullptr;
  ASSERT_EQ(library->AddFile(path, kFileTime, kFileDate, nullptr, &version, 1), Result::kOk);
  // AddFile folds the caller's text in place, and only the part after the last backslash, which is
  // also the name the member gets.
  EXPECT_EQ(path.str(), "C:\\SRC\\MAIN.C");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->Offset(), 236);
  // The next record would start at 236 + 119 + 10 + 4 = 369: fixed part, data and checksum of the
  // version just added.
  EXPECT_EQ(library->AppendPosition(), 369);
  EXPECT_EQ(library->Header().active_entries, 4);

  std::string actual = ReadFile("TEST.LIB");
  ASSERT_EQ(actual.size(), 369u);
  EXPECT_EQ(actual, WithMainC(actual));
  ExpectTimesWithinRun(actual, 60);
  ExpectTimesWithinRun(actual, 236 + 12 + 103);
  // The data starts 119 bytes into the version record, at 236 + 119 = 355.
  EXPECT_EQ(actual.substr(355, 10), "0123456789");
}

TEST_F(FormatTest, DeletingAVersionChangesOnlyStatusesAndCounts) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "main.c", "0123456789"), Result::kOk);
  ASSERT_EQ(library->DeleteVersion(Text("main.c"), "1"), Result::kOk);
  std::string actual = ReadFile("TEST.LIB");
  ASSERT_EQ(actual.size(), 369u);
  // The version's status becomes 2, the library's counts go from 4 and 0 to 3 and 1, and the
  // member's from 1 and 0 to 0 and 1. The member record itself stays active with last version 1,
  // and the data remains in the file. The change time is copied from the file, so it is not
  // compared here.
  EXPECT_EQ(actual, WithMainC(actual, 2, 3, 1, 0, 1));
}

TEST_F(FormatTest, EmptyMemberIsStoredWithoutDataAndChecksumZero) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "empty.c", ""), Result::kOk);
  std::string actual = ReadFile("TEST.LIB");
  // member record: 12 + 8 + 16 + 8 + 4 + 24 = 72 bytes at 165; the version at 237
  ASSERT_EQ(actual.size(), 237u + 123u);
  EXPECT_EQ(actual.substr(165),
            ModuleRecord(165, "EMPTY.C", 1, 1, 0) +
                VersionRecord(237, AddedVersion("EMPTY.C", S32At(actual, 237 + 115)), ""));
  // With no data the checksum directly follows the 119 fixed bytes.
  EXPECT_EQ(S32At(actual, 237 + 119), 0);
}

TEST_F(FormatTest, ChecksumTakesEachByteAsSigned) {
  struct Case {
    std::string data;
    std::int32_t checksum;
  };
  std::string counting(100, '\0');  // 0 to 99: every byte differs, sum 4950
  for (int i = 0; i < 100; ++i) counting[i] = static_cast<char>(i);
  auto library = CreateAndOpen();
  // All rounds share one library, so each new version is appended behind the ones before it. The
  // 600 bytes of FE count as -2 each, giving -1200; read as unsigned they would give 152400.
  for (const Case& c : {Case{"\xFF", -1}, Case{"\x80\x7F\xFF", -2}, Case{"AB", 131},
                        Case{std::string(600, '\xFE'), -1200}, Case{counting, 4950}}) {
    ASSERT_EQ(AddContent(*library, "sum.c", c.data), Result::kOk);
    LIBFILE* version = nullptr;
    ASSERT_EQ(library->Find(Text("SUM.C"), nullptr, kTypeFile, &version), Result::kOk);
    std::string actual = ReadFile("TEST.LIB");
    // The checksum follows the fixed part and the data, and the size check shows that it ends the
    // file.
    std::size_t at = static_cast<std::size_t>(version->Offset()) + 119 + c.data.size();
    ASSERT_EQ(actual.size(), at + 4);
    EXPECT_EQ(S32At(actual, at), c.checksum) << c.data.size() << " bytes";
    ASSERT_EQ(library->DeleteVersion(Text("SUM.C"), nullptr), Result::kOk);
  }
}

// A version is held in fewer bytes than its body (no slots while all are 0, one shared "N/A"),
// yet every rewrite of the body gives back each byte it was read with: those behind a text's NUL,
// a description that only starts like "N/A", slots set and cleared again.
TEST_F(FormatTest, RewrittenVersionBodyKeepsEveryByteItWasReadWith) {
  struct Case {
    const char* what;
    std::string name;         // the 13 bytes of the name field
    std::string description;  // the 28 bytes of the description field
  };
  const std::string bare_name = "MAIN.C" + std::string(7, '\0');
  const std::string no_description = "N/A" + std::string(25, '\0');
  constexpr std::size_t kBody = 236 + 12;
  // The strings with inner NULs need explicit lengths. For "Notes", 13 takes in the literal's own
  // terminator, and 15 bytes of 0x80 fill the field up to 28. The second case differs from the
  // plain "N/A" only in the field's last byte, so a comparison that stops at the NUL would lose
  // it.
  for (const Case& c : {
           Case{"as added", bare_name, no_description},
           Case{"N/A with a byte behind its NUL", bare_name, no_description.substr(0, 27) + "x"},
           Case{"bytes behind both NULs", std::string("MAIN.C\0Q\x01zz\0\xFF", 13),
                std::string("Notes\0kept\x7F\0", 13) + std::string(15, '\x80')},
           Case{"a description of 28 characters", bare_name, std::string(28, 'D')},
       }) {
    SCOPED_TRACE(c.what);
    // Each round needs a new library in which the version lies at 236 again.
    std::filesystem::remove("TEST.LIB");
    {
      auto created = CreateAndOpen();
      WriteSource("main.c", "0123456789");
      ASSERT_EQ(Add(*created, "main.c"), Result::kOk);
      // The class is added after the version, so its record goes to the end and kBody stays valid.
      ASSERT_EQ(created->AddClass(Text("doc"), ""), Result::kOk);
    }
    std::string patched = ReadFile("TEST.LIB");
    // Patched while the library is closed, so the next open reads these bytes. The version's
    // checksum covers only its data and still matches.
    patched.replace(kBody + 14, 13, c.name);
    patched.replace(kBody + 27, 28, c.description);
    WriteFile("TEST.LIB", patched);
    // The body's 107 bytes run from the version number to the added time.
    const std::string body = patched.substr(kBody, 107);

    auto library = Open();
    ASSERT_EQ(library->AddToClass(Text("doc"), Text("MAIN.C"), "1"), Result::kOk);
    std::string in_class = body;
    // The first of the 12 class slots starts at 55 in the body and takes the value 1. The explicit
    // length keeps the three zero bytes, and all other bytes must be as they were read.
    in_class.replace(55, 4, std::string("\1\0\0\0", 4));
    EXPECT_EQ(ReadFile("TEST.LIB").substr(kBody, 107), in_class);
    ASSERT_EQ(library->RemoveFromClass(Text("doc"), Text("MAIN.C"), "1"), Result::kOk);
    // Clearing the slot must bring back the patched body exactly, including the bytes behind the
    // NULs.
    EXPECT_EQ(ReadFile("TEST.LIB").substr(kBody, 107), body);

    LIBFILE* version = Lookup<LIBFILE>(*library, "MAIN.C", kTypeFile);
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(library->SetDescription(version, "N/A"), Result::kOk);
    // Setting a description replaces the whole field: what stood behind the old text must give way
    // to NULs, even when the old text already read "N/A".
    EXPECT_EQ(ReadFile("TEST.LIB").substr(kBody + 27, 28), no_description);
    ASSERT_EQ(library->SetDescription(version, "Second"), Result::kOk);
    EXPECT_EQ(ReadFile("TEST.LIB").substr(kBody + 27, 28), "Second" + std::string(22, '\0'));
    // Opens the file a second time to show that it still loads after the rewrites. The five
    // entries are two data items, member, version and class.
    EXPECT_EQ(Open()->Header().active_entries, 5);
  }
}

TEST_F(FormatTest, SignatureDecidesAndByte19IsNotCompared) {
  ASSERT_EQ(LIBRARY::Create("TEST.LIB", nullptr, nullptr), Result::kOk);
  std::string bytes = ReadFile("TEST.LIB");
  // The signature takes bytes 12 to 19, and 19 is its closing NUL.
  bytes[19] = 'X';
  WriteFile("BYTE19.LIB", bytes);
  EXPECT_TRUE(LIBRARY("BYTE19.LIB", "r+b").IsLoaded());
  // Replaces the K, the last letter of the signature. Byte 19 is still X, but the file above
  // loaded with it, so the refusal comes from this byte alone.
  bytes[18] = 'J';
  WriteFile("WRONG.LIB", bytes);
  EXPECT_FALSE(LIBRARY("WRONG.LIB", "r+b").IsLoaded());
}

}  // namespace
}  // namespace enginetest
