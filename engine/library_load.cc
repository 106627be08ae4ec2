// LIBRARY: opening a library file and loading its entries. A file that does not hold together
// (signature, lengths, counts, strings, offsets) is not a library and is never written to.
#include <algorithm>
#include <cstring>

#include "engine/library.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/record_codec.h"
#include "engine/record/record_io.h"

namespace {

// The index makes room for the entries the header counts up to this many; a damaged header may
// count far more than the file holds.
constexpr std::int64_t kEntriesReservedAtMost = 1 << 20;

// Every entry read makes one object at least this large.
constexpr std::size_t kSmallestEntryObject = std::min(
    {sizeof(LIBFILE), sizeof(LIBDATA), sizeof(LIBGROUP), sizeof(LIBCLASS), sizeof(LIBMODULE)});

}  // namespace

std::unique_ptr<FileStream> LIBRARY::OpenForMode(const char* path, const char* mode) {
  FileSystem& files = *CurrentFileSystem();
  std::unique_ptr<FileStream> stream = files.Open(path, mode);
  if (stream == nullptr && std::strchr(mode, '+') != nullptr) {
    stream = files.Open(path, "rb");  // no write permission: a library to read
    read_only_ = stream != nullptr;
  }
  return stream;
}

LIBENTRY* LIBRARY::MakeEntry(const RecordFields& fields) {
  switch (fields.header.type) {
    case kTypeFile: {
      auto* version = arena_->Make<LIBFILE>("LIBRARY", 70, *arena_, fields.version);
      version->ShowMemberName();
      return version;
    }
    case kTypeData:
      return arena_->Make<LIBDATA>("LIBRARY", 80, *arena_, fields.name.c_str(),
                                   fields.text.c_str());
    case kTypeGroup:
    case kTypeClass:
      return MakeSet(*arena_, fields.header.type, fields.name.c_str(), fields.text.c_str(),
                     fields.number);
    default: {
      auto groups = static_cast<s32>(fields.group_slots.size());
      auto classes = static_cast<s32>(fields.class_slots.size());
      auto* module =
          arena_->Make<LIBMODULE>("LIBRARY", 100, *arena_, fields.name.c_str(), groups, classes);
      module->last_version = fields.last_version;
      module->active_count = fields.active_count;
      module->deleted_count = fields.deleted_count;
      std::copy(fields.group_slots.begin(), fields.group_slots.end(), module->GroupSlots());
      std::copy(fields.class_slots.begin(), fields.class_slots.end(), module->ClassSlots());
      return module;
    }
  }
}

bool LIBRARY::Load() {
  entries_.reset(MakeObject<LINKLIST>("LIBRARY", 110, "Library", LINKLIST::Objects::kDieWithOwner));
  append_position_ = 0;
  if (!file_->IsOpen()) return false;
  std::int64_t file_length = file_->Length();
  unsigned char bytes[kLibraryHeaderSize];
  if (file_->ReadAt(0, bytes, kLibraryHeaderSize) != kLibraryHeaderSize) return false;
  header_ = LibraryHeader::Decode(bytes);
  if (!header_.HasSignature()) return false;

  // In 64 bits: a hostile header length near the s32 minimum would overflow the subtraction.
  std::int64_t name_bytes = std::int64_t{header_.header_length} - kLibraryHeaderSize;
  if (name_bytes < 1 || name_bytes > kMaxLibraryName + 1 || header_.header_length > file_length) {
    return false;
  }
  name_ = static_cast<char*>(GuardedAllocate("LIBRARY", 112, static_cast<std::size_t>(name_bytes)));
  if (file_->ReadAt(kLibraryHeaderSize, name_, static_cast<s32>(name_bytes)) != name_bytes ||
      name_[name_bytes - 1] != '\0') {
    return false;
  }
  if (!header_.HasPlausibleMaxima() || !ReadEntries(file_length)) return false;
  loaded_ = true;
  return true;
}

bool LIBRARY::ReadEntries(std::int64_t file_length) {
  std::int64_t count = std::int64_t{header_.active_entries} + header_.deleted_entries;
  if (header_.active_entries < 0 || header_.deleted_entries < 0 ||
      count > (file_length - header_.header_length) / kEntryHeaderSize) {
    return false;
  }
  auto reserved = static_cast<std::size_t>(std::min<std::int64_t>(count, kEntriesReservedAtMost));
  arena_->Expect(reserved, kSmallestEntryObject);
  RecordReader in(file_.get(), header_.header_length,
                  std::min<std::int64_t>(file_length, INT32_MAX));
  RecordFields fields;  // one for all records, so that its strings and slots keep their room
  for (std::int64_t i = 0; i < count; ++i) {
    if (ReadRecord(in, Strictness::kStrict, &fields) != RecordFault::kNone) return false;
    LIBENTRY* entry = MakeEntry(fields);
    entry->SetReadHeader(fields.header);
    Insert(entry);
  }
  append_position_ = in.position();
  return true;
}
