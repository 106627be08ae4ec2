/*
 * Builds the byte strings the engine tests compare library files with, and gives the tests their
 * common steps for creating, opening and filling a library. Bytes appends fields in call order,
 * and the record builders chain those calls, so the order of the calls is the file layout. Records
 * start with EntryHeader, which holds the record's own file offset, so callers must work out where
 * a record will lie before building it. S32At, S16At and the Put functions go the other way and
 * read or patch single fields of a file's bytes. The EngineTest helpers drive the real engine, and
 * TearDown puts back the process-wide hooks that a test may have replaced.
 */
#include "tests/engine/engine_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "engine/base/front_end.h"

namespace enginetest {

// The low byte goes first whatever the host's byte order: 0x5A3C becomes 3C 5A. Bits above the low
// 16 are dropped.
Bytes& Bytes::S16(int value) {
  bytes_.push_back(static_cast<char>(value & 0xFF));
  bytes_.push_back(static_cast<char>((value >> 8) & 0xFF));
  return *this;
}

// Taking 64 bits lets callers pass sizes and offsets without a cast, but only the low 32 bits are
// written: 165 becomes A5 00 00 00 and -1 becomes four FF bytes.
Bytes& Bytes::S32(std::int64_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return *this;
}

Bytes& Bytes::String(const std::string& text) {
  bytes_ += text;
  bytes_.push_back('\0');
  return *this;
}

Bytes& Bytes::Fixed(std::size_t n, const std::string& text) {
  // Text longer than the field is cut here, and the resize then pads shorter text, so the result
  // has exactly n bytes either way.
  std::string field = text.substr(0, n);
  field.resize(n, '\0');
  bytes_ += field;
  return *this;
}

Bytes& Bytes::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

Bytes& Bytes::Fill(std::size_t n, char byte) {
  bytes_.append(n, byte);
  return *this;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  // Looking at the link itself means a dangling symbolic link still counts as existing. The error
  // code keeps the call from throwing, and a status that cannot be read counts as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::int32_t S32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    // Going through unsigned char stops bytes of 0x80 and above from being sign-extended over the
    // bytes already gathered. at() throws when the field reaches past the end, so a file that is
    // too short fails the test instead of reading stray memory.
    value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  }
  return static_cast<std::int32_t>(value);
}

std::int16_t S16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                   (static_cast<unsigned char>(bytes.at(offset + 1)) << 8));
}

void PutS32(std::string& bytes, std::size_t offset, std::int64_t value) {
  // Overwrites in place only while four bytes remain from offset on; nearer the end, replace would
  // lengthen the string.
  bytes.replace(offset, 4, Bytes().S32(value).str());
}

void PutS16(std::string& bytes, std::size_t offset, int value) {
  bytes.replace(offset, 2, Bytes().S16(value).str());
}

std::int32_t Checksum(const std::string& bytes) {
  std::int32_t sum = 0;
  // Plain char may be signed or unsigned depending on the platform, so the cast fixes the sum: 80
  // 7F FF gives -128 + 127 - 1 = -2 everywhere.
  for (char byte : bytes) sum += static_cast<signed char>(byte);
  return sum;
}

std::string HeaderRecord(const HeaderFields& fields) {
  // The fields add up to 64 bytes; the library's name and its NUL follow and are left to the
  // caller. That puts the signature at 12, the active count at 20 and the two times at 56 and 60,
  // offsets the tests use directly. str() refers into the temporary builder, and returning by
  // value copies the text before the builder is gone.
  return Bytes()
      .S32(fields.header_length)
      .S32(1)
      .S32(0)
      .Raw(std::string("TIVRASK\0", 8))
      .S32(fields.active)
      .S32(fields.deleted)
      .S32(fields.highest_group)
      .S32(fields.highest_class)
      .S32(3)
      .S32(3)
      .S32(2)
      .S32(2)
      .S32(3)
      .S32(fields.creation_time)
      .S32(fields.change_time)
      .str();
}

std::string EntryHeader(int type, int status, std::int64_t offset) {
  // These 12 bytes open each entry record, with the offset field at byte 4.
  return Bytes().S16(type).S16(status).S32(offset).S32(0).str();
}

std::string DataItemRecord(std::int64_t offset, const std::string& name, const std::string& value,
                           int status) {
  // Type 1 marks a data item. DESCRIPTION with its 28 blanks takes 12 + 12 + 29 + 4 = 57 bytes, so
  // at 73 it ends at 130, where DATE begins.
  return Bytes()
      .Raw(EntryHeader(1, status, offset))
      .String(name)
      .String(value)
      .S32(Checksum(value))
      .str();
}

std::string SetRecord(int type, std::int64_t offset, const std::string& name,
                      const std::string& description, std::int32_t number, int status) {
  return Bytes()
      .Raw(EntryHeader(type, status, offset))
      .String(name)
      .String(description)
      .S32(number)
      .S32(Checksum(description))
      .str();
}

std::string ModuleRecord(std::int64_t offset, const std::string& name, std::int32_t last_version,
                         std::int32_t active, std::int32_t deleted,
                         const std::vector<std::int32_t>& group_slots,
                         const std::vector<std::int32_t>& class_slots, int status) {
  Bytes record;
  // Type 4 marks a member. Both slot lists are preceded by their length, so with the default 2 and
  // 6 slots MAIN.C takes 12 + 7 + 12 + 4 + 8 + 4 + 24 = 71 bytes.
  record.Raw(EntryHeader(4, status, offset))
      .String(name)
      .S32(last_version)
      .S32(active)
      .S32(deleted);
  record.S32(static_cast<std::int64_t>(group_slots.size()));
  for (std::int32_t slot : group_slots) record.S32(slot);
  record.S32(static_cast<std::int64_t>(class_slots.size()));
  for (std::int32_t slot : class_slots) record.S32(slot);
  return record.str();
}

std::string VersionRecord(std::int64_t offset, const VersionFields& fields,
                          const std::string& data) {
  Bytes record;
  // Type 0 marks a version. Unlike a member's, its slots carry no count, so class_slots must keep
  // its 12 elements for the later fields to land right. Counted after the entry header, the name
  // is at 14, the description at 27, the slots at 55 and the added time at 103; the data starts
  // 119 bytes into the record.
  record.Raw(EntryHeader(0, fields.status, offset))
      .S32(fields.version)
      .S16(fields.mark)
      .S32(static_cast<std::int64_t>(data.size()))
      .S16(fields.file_time)
      .S16(fields.file_date)
      .Fixed(13, fields.name)
      .Fixed(28, fields.description);
  for (std::int32_t slot : fields.class_slots) record.S32(slot);
  record.S32(fields.added_time).Raw(data).S32(Checksum(data));
  return record.str();
}

VersionFields AddedVersion(const std::string& name, std::int32_t added_time) {
  VersionFields fields;
  fields.name = name;
  fields.file_time = kFileTime;
  fields.file_date = kFileDate;
  fields.added_time = added_time;
  return fields;
}

void EngineTest::TearDown() {
  // Both settings outlive the fixture object, so without this a faulty file system or a routine
  // installed by one test would act on the next.
  InstallFileSystem(nullptr);
  InstallFrontEnd(FrontEndHooks{});
}

std::unique_ptr<LIBRARY> EngineTest::CreateAndOpen(const std::string& path, const char* description,
                                                   const char* password) {
  // An ASSERT cannot be used in a function that returns a value, so a failed creation is recorded
  // and the open is still tried.
  EXPECT_EQ(LIBRARY::Create(path.c_str(), description, password), Result::kOk);
  return Open(path);
}

std::unique_ptr<LIBRARY> EngineTest::Open(const std::string& path) {
  auto library = std::make_unique<LIBRARY>(path.c_str(), "r+b");
  EXPECT_TRUE(library->IsLoaded()) << path;
  return library;
}

void EngineTest::WriteSource(const std::string& path, const std::string& content) {
  std::filesystem::path file(path);
  // A bare file name has no parent, and there is no folder to create for it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  WriteFile(path, content);
}

Result EngineTest::Add(LIBRARY& library, const std::string& path, LIBFILE** out) {
  // Starts as null so that out never carries an indeterminate pointer, even when AddFile fails.
  LIBFILE* version = nullptr;
  Text source(path);
  Result status = library.AddFile(source, kFileTime, kFileDate, nullptr, &version, 1);
  if (out != nullptr) *out = version;
  return status;
}

std::vector<s32> EngineTest::Counts(LIBRARY& library, const std::string& member) {
  LIBMODULE* module = Lookup<LIBMODULE>(library, member, kTypeModule);
  // An empty vector differs from any real triple, so a missing member shows as a failed comparison
  // and not as three zeros.
  if (module == nullptr) return {};
  return {module->last_version, module->active_count, module->deleted_count};
}

Result EngineTest::AddContent(LIBRARY& library, const std::string& path,
                              const std::string& content) {
  WriteSource(path, content);
  return Add(library, path);
}

}  // namespace enginetest
