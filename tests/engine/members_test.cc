// Members and versions: adding, numbering, the active-version limit, extracting, deleting and
// describing versions.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

// Follows member versions through their life in a library file: added and numbered, refused at the
// limit, extracted, read in pieces, summed, described and deleted. Results are checked on the open
// library, and in several tests also on the raw file bytes or after opening the file again. The
// reader tests go through OpenVersionReader, and they change, cut or replace the file behind a
// reader to see which bytes it goes on reading. The tests share the fixture's TEST.LIB, and the
// progress callback writes to a global that must be cleared before use.
class MembersTest : public EngineTest {};

TEST_F(MembersTest, FirstAddCreatesMemberRecordAndVersionOne) {
  auto library = CreateAndOpen();
  LIBFILE* version = nullptr;
  WriteSource("src/main.c", "int main;");
  ASSERT_EQ(Add(*library, "src/main.c", &version), Result::kOk);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->Version(), 1);
  EXPECT_EQ(version->Length(), 9);
  EXPECT_EQ(version->Mark(), 1);
  EXPECT_EQ(version->FileTime(), kFileTime);
  EXPECT_EQ(version->FileDate(), kFileDate);
  // The length is given so that the zero padding is compared too: 3 letters and 25 zeros fill the
  // 28-byte field.
  EXPECT_EQ(std::string(version->Description(), 28), "N/A" + std::string(25, '\0'));
  // The two data items of a new library, the member record and the version make 4.
  EXPECT_EQ(library->Header().active_entries, 4);

  LIBMODULE* module = Lookup<LIBMODULE>(*library, "MAIN.C", kTypeModule);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Counts(*library, "MAIN.C"), (std::vector<s32>{1, 1, 0}));
  EXPECT_EQ(module->group_count, 2);
  EXPECT_EQ(module->class_count, 6);
  EXPECT_EQ(library->LastVersion(Text("main.c")), 1);
  // Zero stands for a name that has no member, which is unambiguous because numbering starts at 1.
  EXPECT_EQ(library->LastVersion(Text("other.c")), 0);
}

TEST_F(MembersTest, FourthActiveVersionIsRefusedUntilOneIsDeleted) {
  auto library = CreateAndOpen();
  for (const char* content : {"v1", "v2", "v3"}) {
    ASSERT_EQ(AddContent(*library, "a.c", content), Result::kOk);
  }
  std::string before = ReadFile("TEST.LIB");
  // A pointer that is not null and is never followed: it shows that a refused add clears the
  // caller's pointer instead of leaving it as it was.
  LIBFILE* version = reinterpret_cast<LIBFILE*>(1);
  ASSERT_EQ(Add(*library, "a.c", &version), Result::kTooManyVersions);
  EXPECT_EQ(version, nullptr);
  // The refusal must come before anything is written, since even the header has to stay the same,
  // byte for byte.
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{3, 3, 0}));

  ASSERT_EQ(library->DeleteVersion(Text("a.c"), "1"), Result::kOk);
  // Counts gives the highest version number, then the active and the deleted versions. Deleting 1
  // of 3 turns 3, 3, 0 into 3, 2, 1 and makes room for one more.
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{3, 2, 1}));
  ASSERT_EQ(AddContent(*library, "a.c", "v4"), Result::kOk);
  // The freed place is used again but the number is not: the new version is 4, although 1 is no
  // longer active.
  EXPECT_EQ(library->LastVersion(Text("A.C")), 4);
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{4, 3, 1}));

  library.reset();
  auto reopened = Open();
  EXPECT_EQ(Counts(*reopened, "A.C"), (std::vector<s32>{4, 3, 1}));
  // The limit counts active versions as read back from the file: 2, 3 and 4 already fill the three
  // places.
  EXPECT_EQ(Add(*reopened, "a.c"), Result::kTooManyVersions);
}

TEST_F(MembersTest, DeletingEveryVersionKeepsTheMemberAndItsNumbering) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "v1"), Result::kOk);
  ASSERT_EQ(AddContent(*library, "a.c", "v2"), Result::kOk);
  ASSERT_EQ(library->DeleteVersion(Text("a.c"), nullptr), Result::kOk);  // the newest: 2
  ASSERT_EQ(library->DeleteVersion(Text("a.c"), nullptr), Result::kOk);  // then 1
  // Without a version text the newest active version is deleted, so repeated calls work downwards
  // and fail once none is left. The member record stays, and its highest number, 2, makes the next
  // add version 3.
  EXPECT_EQ(library->DeleteVersion(Text("a.c"), nullptr), Result::kNotFound);
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{2, 0, 2}));
  LIBFILE* version = nullptr;
  ASSERT_EQ(AddContent(*library, "a.c", "v3"), Result::kOk);
  ASSERT_EQ(library->Find(Text("A.C"), nullptr, kTypeFile, &version), Result::kOk);
  EXPECT_EQ(version->Version(), 3);
}

TEST_F(MembersTest, DeletingWhatDoesNotExistChangesNothing) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "a.c", "v1"), Result::kOk);
  std::string before = ReadFile("TEST.LIB");
  EXPECT_EQ(library->DeleteVersion(Text("a.c"), "5"), Result::kNotFound);
  // The library also keeps the status of its last operation, which must agree with the one
  // returned.
  EXPECT_EQ(library->LastStatus(), Result::kNotFound);
  EXPECT_EQ(library->DeleteVersion(Text("b.c"), nullptr), Result::kNotFound);
  EXPECT_EQ(ReadFile("TEST.LIB"), before);
  EXPECT_EQ(Counts(*library, "A.C"), (std::vector<s32>{1, 1, 0}));
}

TEST_F(MembersTest, ExtractWritesTheChosenVersionUnderItsPlainName) {
  auto library = CreateAndOpen();
  for (const char* content : {"first", "second", "third"}) {
    ASSERT_EQ(AddContent(*library, "src/a.c", content), Result::kOk);
  }
  ASSERT_EQ(library->Extract(Text("a.c"), nullptr, nullptr), Result::kOk);
  EXPECT_EQ(ReadFile("A.C"), "third");
  ASSERT_EQ(library->Extract(Text("a.c"), "1", nullptr), Result::kOk);
  EXPECT_EQ(ReadFile("A.C"), "first");  // replaced
  // Drive and directories are cut from a target name, whether they are written with backslashes or
  // slashes, so the file lands in the current directory. The case of the target's letters is kept,
  // as y.c below shows, while a target taken from the member's name is in capitals.
  ASSERT_EQ(library->Extract(Text("a.c"), "2", "D:\\OUT\\X.C"), Result::kOk);
  EXPECT_EQ(ReadFile("X.C"), "second");
  ASSERT_EQ(library->Extract(Text("a.c"), "2", "src/y.c"), Result::kOk);
  EXPECT_EQ(ReadFile("y.c"), "second");
  EXPECT_FALSE(FileExists("src/y.c"));

  EXPECT_EQ(library->Extract(Text("a.c"), "4", "none.c"), Result::kNotFound);
  EXPECT_EQ(library->LastStatus(), Result::kNotFound);
  EXPECT_EQ(library->Extract(Text("b.c"), nullptr, "none.c"), Result::kNotFound);
  // The version is looked up before a target is made, so a failed lookup leaves no empty file
  // behind.
  EXPECT_FALSE(FileExists("none.c"));
}

// Global because RecordProgress gets nothing but the remaining count. Values from an earlier add
// would stay in it, so a test clears it first.
std::vector<s32> progress_seen;
void RecordProgress(s32 remaining) { progress_seen.push_back(remaining); }

// Members larger than a copy block: large_copy_test.cc.
TEST_F(MembersTest, MemberSmallerThanACopyBlockMovesAtOnceAndRoundTrips) {
  std::string content;
  // Since 7 and 256 share no factor, each run of 256 bytes holds every byte value once, zero and
  // line ends included. A copy that stopped at a zero or translated line ends would not
  // round-trip.
  for (int i = 0; i < 1300; ++i) content += static_cast<char>((i * 7) % 256);
  WriteSource("src/big.bin", content);
  auto library = CreateAndOpen();
  progress_seen.clear();
  Text path("src/big.bin");
  LIBFILE* version = nullptr;
  ASSERT_EQ(library->AddFile(path, kFileTime, kFileDate, RecordProgress, &version, 1), Result::kOk);
  // One report, with nothing remaining: the 1300 bytes move in a single step.
  EXPECT_EQ(progress_seen, (std::vector<s32>{0}));
  EXPECT_EQ(version->Length(), 1300);
  library.reset();
  auto reopened = Open();
  ASSERT_EQ(reopened->Extract(Text("big.bin"), nullptr, nullptr), Result::kOk);
  EXPECT_EQ(ReadFile("BIG.BIN"), content);
}

// What a version reader reads, as a test sees it: the whole data (summed), or a piece.
std::string ReadWhole(VersionReader& reader, Result expected = Result::kOk) {
  std::string read;
  // Pieces are appended as they arrive, before the status is known, so the text is returned even
  // when the sum turns out wrong. The test with damaged data relies on that.
  EXPECT_EQ(reader.ReadAll([&](const char* bytes, s32 count) { read.append(bytes, count); }),
            expected);
  return read;
}
std::string ReadPiece(VersionReader& reader, std::int64_t offset, s32 count) {
  // A negative count must not turn into a huge string size. The buffer is then cut to the number
  // of bytes ReadPart says it read, so a short read shows up as a shorter string.
  std::string piece(static_cast<std::size_t>(std::max(count, 0)), '\0');
  piece.resize(static_cast<std::size_t>(reader.ReadPart(offset, piece.data(), count)));
  return piece;
}

// A reader reads the version as it was stored for as long as it lives: after another program
// deleted the version and replaced the library under its name, and after the library was closed.
TEST_F(MembersTest, AVersionReaderReadsTheVersionAsStoredWhateverBecomesOfItsLibrary) {
  auto library = CreateAndOpen();
  const std::string content = "first line\nsecond line\n";
  ASSERT_EQ(AddContent(*library, "src/a.c", content), Result::kOk);
  ASSERT_EQ(AddContent(*library, "src/b.c", "other"), Result::kOk);
  std::unique_ptr<VersionReader> reader;
  ASSERT_EQ(library->OpenVersionReader(*Lookup<LIBFILE>(*library, "A.C", kTypeFile), &reader),
            Result::kOk);
  // The content is 11 + 12 = 23 bytes. Offset 19 leaves 4 of them, so a request for 100 gives
  // "ine\n"; offset 23 is the end and gives nothing, as does a negative offset.
  auto reads_as_stored = [&](const char* when) {
    EXPECT_EQ(reader->Length(), static_cast<s32>(content.size())) << when;
    EXPECT_EQ(ReadWhole(*reader), content) << when;
    EXPECT_EQ(ReadPiece(*reader, 6, 4), "line") << when;
    EXPECT_EQ(ReadPiece(*reader, 19, 100), "ine\n") << when;  // no further than the data
    EXPECT_EQ(ReadPiece(*reader, 23, 1), "") << when;
    EXPECT_EQ(ReadPiece(*reader, -1, 4), "") << when;
  };
  reads_as_stored("at first");
  ASSERT_EQ(Open()->DeleteVersion(Text("a.c"), nullptr), Result::kOk);
  reads_as_stored("after another program deleted it");
  // Create puts a new library under the same name while the reader is open. The old bytes stay
  // readable if the reader holds a file of its own and Create does not write over that file in
  // place.
  ASSERT_EQ(LIBRARY::Create("TEST.LIB", "another", nullptr), Result::kOk);
  reads_as_stored("after another library took the name");
  library.reset();
  reads_as_stored("after the library was closed");
}

TEST_F(MembersTest, AVersionReaderIsMadeForTheVersionAsItIsNow) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "src/a.c", "stored text"), Result::kOk);
  LIBFILE* version = Lookup<LIBFILE>(*library, "A.C", kTypeFile);
  // Another program damages the data in place: the reader reads them as they are now, and says so.
  std::string bytes = ReadFile("TEST.LIB");
  bytes[bytes.find("stored text")] = 'S';
  WriteFile("TEST.LIB", bytes);
  std::unique_ptr<VersionReader> reader;
  // Opening succeeds although a data byte has changed; the mismatch with the stored checksum
  // appears once all the data have been summed.
  ASSERT_EQ(library->OpenVersionReader(*version, &reader), Result::kOk);
  EXPECT_EQ(ReadWhole(*reader, Result::kDamagedData), "Stored text");
  // Once another program deleted it, there is no reader to make.
  ASSERT_EQ(Open()->DeleteVersion(Text("a.c"), nullptr), Result::kOk);
  // This library loaded its entries before the other one deleted the version, so its own copy
  // still says active. The answer has to come from the file as it is now, and the reader from the
  // earlier call must be cleared.
  EXPECT_EQ(library->OpenVersionReader(*version, &reader), Result::kNotFound);
  EXPECT_EQ(reader, nullptr);
}

// Check sums a large version in ranges side by side: a damaged byte in any range, at either
// end of one, a wrong stored checksum and data cut short are all found, however many ranges.
TEST_F(MembersTest, AVersionReaderCheckFindsDamageInEveryRangeItSums) {
  auto library = CreateAndOpen();
  std::string content(std::size_t{13} << 20, '\0');
  // The pattern repeats every 251 bytes, a prime, so blocks whose size is a power of two do not
  // all look the same.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  ASSERT_EQ(AddContent(*library, "src/big.dat", content), Result::kOk);
  LIBFILE* version = Lookup<LIBFILE>(*library, "BIG.DAT", kTypeFile);
  const std::string sound = ReadFile("TEST.LIB");
  // The first 1024 bytes are enough to find where the data start in the file; the positions in the
  // cases count from there.
  const std::size_t data = sound.find(content.substr(0, 1024));
  ASSERT_NE(data, std::string::npos);
  const std::size_t third = content.size() / 3;
  struct Case {
    const char* what;
    std::size_t at;  // the byte changed, from the data's start; npos: the file cut there instead
    std::size_t cut;
  };
  // A third of 13 MiB is 4543829 bytes, so the names of the cases fit a split into three. With one
  // or two ranges the same places are tried again, but may then lie inside a range. The position
  // content.size() is the first byte after the data, where the checksum is stored.
  const Case cases[] = {
      {"the first byte", 0, 0},
      {"the last byte of the first range", third - 1, 0},
      {"the first byte of the second range", third, 0},
      {"a byte in the middle range", third + third / 2, 0},
      {"the last byte", content.size() - 1, 0},
      {"the stored checksum", content.size(), 0},
      {"data cut short in the last range", std::string::npos, content.size() - 10},
      {"data cut short in the first range", std::string::npos, 100},
  };
  std::unique_ptr<VersionReader> reader;
  ASSERT_EQ(library->OpenVersionReader(*version, &reader), Result::kOk);
  auto patch = [](std::size_t at, char byte) {
    // Opening for both reading and writing keeps the rest of the file, where writing alone would
    // empty it. The stream closes when the function returns, so the byte has reached the file
    // before Check reads it.
    std::fstream file("TEST.LIB", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.put(byte);
  };
  for (int parts : {1, 2, 3}) {
    // The sound file is summed first in each round, which also proves that the previous round put
    // everything back.
    EXPECT_EQ(reader->Check(parts), Result::kOk) << parts << " ranges";
    for (const Case& damage : cases) {
      if (damage.at == std::string::npos) {
        std::filesystem::resize_file("TEST.LIB", data + damage.cut);
      } else {
        // Adding 1 gives a different byte whatever the old value was, as the cast wraps at the end
        // of the range.
        patch(data + damage.at, static_cast<char>(sound[data + damage.at] + 1));
      }
      EXPECT_EQ(reader->Check(parts), Result::kDamagedData) << damage.what << ", " << parts;
      if (damage.at == std::string::npos) {
        // The cut bytes are gone, so the whole file is written again. The reader stays open across
        // all cases, so this must refill the same file and not put a new one under the name.
        WriteFile("TEST.LIB", sound);
      } else {
        patch(data + damage.at, sound[data + damage.at]);
      }
    }
  }
}

// A process that may start no more threads (its user at the limit of processes) still sums a
// large version, every range on its own thread: the mount that asks must not die of it.
TEST_F(MembersTest, AVersionReaderCheckSumsWhereNoThreadCanBeStarted) {
  auto library = CreateAndOpen();
  std::string content(std::size_t{13} << 20, 'x');
  ASSERT_EQ(AddContent(*library, "src/big.dat", content), Result::kOk);
  std::unique_ptr<VersionReader> reader;
  ASSERT_EQ(library->OpenVersionReader(*Lookup<LIBFILE>(*library, "BIG.DAT", kTypeFile), &reader),
            Result::kOk);
  // Runs in a child process and reports through its exit code: 0 for a correct sum, 1 for a wrong
  // result, 2 if the user could not be changed, 3 if the limit could not be set. The reader was
  // opened before the change of user, so the child does not have to open the library under its new
  // rights. The group is changed first, because a process that has given up the superuser may no
  // longer do so.
  auto sum_without_threads = [&reader] {
    // The superuser is not held to the limit: the child becomes another user first.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
    // The limit counts the threads of the user, and the child's own thread already uses up the one
    // allowed, so starting another fails.
    rlimit one{1, 1};
    if (setrlimit(RLIMIT_NPROC, &one) != 0) std::_Exit(3);
    std::_Exit(reader->Check(3) == Result::kOk ? 0 : 1);
  };
  // In this style the child starts the test program afresh and runs this test up to the exit
  // check, instead of going on from a bare fork, which is unreliable when the parent has several
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(sum_without_threads(), testing::ExitedWithCode(0), "");
}

// Locate names where a piece of the data lies in the reader's own file, cut where the data end.
TEST_F(MembersTest, AVersionReaderLocatesItsDataInItsFile) {
  auto library = CreateAndOpen();
  const std::string content = "first line\nsecond line\n";
  ASSERT_EQ(AddContent(*library, "src/a.c", content), Result::kOk);
  std::unique_ptr<VersionReader> reader;
  ASSERT_EQ(library->OpenVersionReader(*Lookup<LIBFILE>(*library, "A.C", kTypeFile), &reader),
            Result::kOk);
  VersionReader::FileSpan span = reader->Locate(6, 100);
  ASSERT_GE(span.descriptor, 0);
  // 23 bytes less the first 6 leave 17, although 100 were asked for.
  EXPECT_EQ(span.count, 17);
  std::string there(17, '\0');
  // The position counts from the start of the file, not of the data, and pread leaves the
  // descriptor's own file position alone, so the reader is not disturbed.
  ASSERT_EQ(pread(span.descriptor, there.data(), there.size(), span.position), 17);
  EXPECT_EQ(there, content.substr(6));
  EXPECT_EQ(reader->Locate(23, 4).count, 0);
  EXPECT_EQ(reader->Locate(-1, 4).count, 0);
}

TEST_F(MembersTest, EmptyMemberExtractsAsAnEmptyFile) {
  auto library = CreateAndOpen();
  ASSERT_EQ(AddContent(*library, "src/empty.c", ""), Result::kOk);
  // A longer old file is put in the way: with no data to write, its text must still be replaced.
  WriteFile("EMPTY.C", "old content");
  ASSERT_EQ(library->Extract(Text("empty.c"), nullptr, nullptr), Result::kOk);
  EXPECT_TRUE(FileExists("EMPTY.C"));
  EXPECT_EQ(ReadFile("EMPTY.C"), "");
}

TEST_F(MembersTest, SetDescriptionRewritesTheBodyInPlaceCutAt28) {
  auto library = CreateAndOpen();
  LIBFILE* version = nullptr;
  WriteSource("a.c", "data");
  ASSERT_EQ(Add(*library, "a.c", &version), Result::kOk);
  ASSERT_EQ(library->AddClass(Text("rel"), "x"), Result::kOk);
  // Puts a 1 into the first class slot, which lies directly behind the description, so that a
  // write running past the field would show.
  ASSERT_EQ(library->AddToClass(Text("rel"), Text("a.c"), "1"), Result::kOk);
  std::string before = ReadFile("TEST.LIB");
  // The entry starts with a 12-byte head, and the description begins 27 bytes into the body behind
  // it.
  std::size_t field = static_cast<std::size_t>(version->Offset()) + 12 + 27;

  ASSERT_EQ(library->SetDescription(version, "Fixed the parser"), Result::kOk);
  std::string after = ReadFile("TEST.LIB");
  // The 16 letters are followed by 12 zeros, so nothing of an earlier, longer text is left in the
  // field.
  EXPECT_EQ(after.substr(field, 28), "Fixed the parser" + std::string(12, '\0'));
  EXPECT_EQ(after.substr(0, field) + after.substr(field + 28),
            before.substr(0, field) + before.substr(field + 28));

  ASSERT_EQ(library->SetDescription(version, "A description that goes on and on"), Result::kOk);
  after = ReadFile("TEST.LIB");
  // The text fills all 28 bytes with no room for a terminator; a zero written after it would fall
  // into the class slot checked next.
  EXPECT_EQ(after.substr(field, 28), "A description that goes on a");
  EXPECT_EQ(S32At(after, field + 28), 1);  // the first class slot is untouched
  EXPECT_EQ(after.size(), before.size());

  library.reset();
  auto reopened = Open();
  ASSERT_EQ(reopened->Find(Text("A.C"), "1", kTypeFile, &version), Result::kOk);
  // The file holds no terminator for a full field, so the loaded entry must supply one, or this
  // string would run on into the class slots.
  EXPECT_EQ(std::string(version->Description()), "A description that goes on a");
  EXPECT_EQ(version->ClassSlots()[0], 1);
}

}  // namespace
}  // namespace enginetest
