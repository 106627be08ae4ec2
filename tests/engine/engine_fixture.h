// Shared fixture of the engine tests: a private temporary folder as the current directory,
// and builders for the expected bytes of library records (little-endian, as the file holds
// them). Faults come from the test support's FaultyFileSystem, child processes from its
// RunInChild.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/file_system.h"
#include "engine/library.h"
#include "tests/support/child_process.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/text.h"

namespace enginetest {

// Builds a byte string field by field, little-endian.
class Bytes {
 public:
  Bytes& S16(int value);
  Bytes& S32(std::int64_t value);
  // The text and one NUL.
  Bytes& String(const std::string& text);
  // The text padded with NUL bytes to n (no NUL when the text fills the field).
  Bytes& Fixed(std::size_t n, const std::string& text);
  Bytes& Raw(const std::string& bytes);
  Bytes& Fill(std::size_t n, char byte);
  const std::string& str() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

bool FileExists(const std::string& path);
std::int32_t S32At(const std::string& bytes, std::size_t offset);
std::int16_t S16At(const std::string& bytes, std::size_t offset);
void PutS32(std::string& bytes, std::size_t offset, std::int64_t value);
void PutS16(std::string& bytes, std::size_t offset, int value);

// The fields of a library header; the defaults are those of a freshly created library.
struct HeaderFields {
  std::int32_t header_length = 73;
  std::int32_t active = 2;
  std::int32_t deleted = 0;
  std::int32_t highest_group = 0;
  std::int32_t highest_class = 0;
  std::int32_t creation_time = 0;
  std::int32_t change_time = 0;
};

// Expected records, built from the layout of the file format.
std::string HeaderRecord(const HeaderFields& fields);
std::string EntryHeader(int type, int status, std::int64_t offset);
std::string DataItemRecord(std::int64_t offset, const std::string& name, const std::string& value,
                           int status = 1);
std::string SetRecord(int type, std::int64_t offset, const std::string& name,
                      const std::string& description, std::int32_t number, int status = 1);
std::string ModuleRecord(std::int64_t offset, const std::string& name, std::int32_t last_version,
                         std::int32_t active, std::int32_t deleted,
                         const std::vector<std::int32_t>& group_slots = {0, 0},
                         const std::vector<std::int32_t>& class_slots = {0, 0, 0, 0, 0, 0},
                         int status = 1);
struct VersionFields {
  std::int32_t version = 1;
  int mark = 1;
  std::uint16_t file_time = 0;
  std::uint16_t file_date = 0;
  std::string name;
  std::string description = "N/A";
  std::vector<std::int32_t> class_slots = std::vector<std::int32_t>(12, 0);
  std::int32_t added_time = 0;
  int status = 1;
};
// The fields of a version the tests add: their file time and date, description N/A.
VersionFields AddedVersion(const std::string& name, std::int32_t added_time);
std::string VersionRecord(std::int64_t offset, const VersionFields& fields,
                          const std::string& data);
// The signed-byte sum the file format uses as a checksum.
std::int32_t Checksum(const std::string& bytes);

// The file time and date every test passes to AddFile.
constexpr std::uint16_t kFileTime = 0x5A3C;  // 11:17:56
constexpr std::uint16_t kFileDate = 0x3A8E;  // 1989-04-14

// The current directory is a fresh temporary folder for each test; front end and file system are
// back to their defaults after it.
class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Creates the library (no description, no password unless given) and opens it "r+b".
  std::unique_ptr<LIBRARY> CreateAndOpen(const std::string& path = "TEST.LIB",
                                         const char* description = nullptr,
                                         const char* password = nullptr);
  static std::unique_ptr<LIBRARY> Open(const std::string& path = "TEST.LIB");
  // Writes a source file (creating its folders) with the given content.
  static void WriteSource(const std::string& path, const std::string& content);
  // AddFile with the test's file time and date; the path is copied, since the engine folds it.
  static Result Add(LIBRARY& library, const std::string& path, LIBFILE** out = nullptr);
  // Writes content to path and adds it.
  static Result AddContent(LIBRARY& library, const std::string& path, const std::string& content);

  // The active entry a lookup finds (name copied, as the engine folds it), or null.
  template <class T>
  static T* Lookup(LIBRARY& library, const std::string& name, s16 type,
                   const char* version_text = nullptr) {
    T* entry = nullptr;
    std::string text = name;
    library.Find(text.data(), version_text, type, &entry);
    return entry;
  }
  // A member record's last version, active count and deleted count; empty when there is none.
  static std::vector<s32> Counts(LIBRARY& library, const std::string& member);

  TemporaryFolder folder_{"enginetest"};
  CurrentDirectory inside_{folder_.path()};
};

}  // namespace enginetest
