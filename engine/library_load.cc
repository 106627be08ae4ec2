// LIBRARY: opening a library file and loading its entries. A file that does not hold together
// (signature, lengths, counts, strings, offsets) is not a library and is never written to.
#include <cstring>

#include "engine/memory/guarded_alloc.h"
#include "engine/library.h"
#include "engine/record/record_io.h"

namespace {

// The index makes room for the entries the header counts up to this many; a damaged header may
// count far more than the file holds.
constexpr std::int64_t kEntriesReservedAtMost = 1 << 20;

// A member record with more slots than any header may ask for is damaged.
bool PlausibleSlotCount(s32 count) { return count >= 0 && count <= kMaxSlotsPerRecord; }

bool ReadSlots(RecordReader& in, s32 count, s32* slots) {
  const unsigned char* at = in.View(std::int64_t{count} * 4);
  if (at == nullptr) return false;
  for (s32 i = 0; i < count; ++i) slots[i] = GetS32(at + 4 * i);
  return true;
}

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

LIBENTRY* LIBRARY::ReadEntry(RecordReader& in, s16 type) {
  char name[kMaxStringBuffer];
  char text[kMaxStringBuffer];
  switch (type) {
    case kTypeFile: {
      const unsigned char* body = in.View(kVersionBodySize);
      if (body == nullptr) return nullptr;
      auto* version = arena_.Make<LIBFILE>("LIBRARY", 70);
      version->body = VersionBody::Decode(body);
      version->SetShortName(version->body.name);
      bool fits = version->body.length >= 0 && in.Skip(std::int64_t{version->body.length} + 4);
      return fits ? version : nullptr;
    }
    case kTypeData:
      if (!in.String(name, kMaxVariableString) || !in.String(text, kMaxVariableString) ||
          !in.Skip(4)) {
        return nullptr;
      }
      return arena_.Make<LIBDATA>("LIBRARY", 80, arena_, name, text);
    case kTypeGroup:
    case kTypeClass: {
      s32 number = 0;
      if (!in.String(name, kMaxVariableString) || !in.String(text, kMaxVariableString) ||
          !in.S32(&number) || !in.Skip(4)) {
        return nullptr;
      }
      return MakeSet(arena_, type, name, text, number);
    }
    case kTypeModule: {
      s32 last = 0, active = 0, deleted = 0, groups = 0, classes = 0;
      if (!in.String(name, kMaxVariableString) || !in.S32(&last) || !in.S32(&active) ||
          !in.S32(&deleted) || !in.S32(&groups) || !PlausibleSlotCount(groups) ||
          !in.PeekS32(std::int64_t{groups} * 4, &classes) || !PlausibleSlotCount(classes)) {
        return nullptr;
      }
      auto* module = arena_.Make<LIBMODULE>("LIBRARY", 100, arena_, name, groups, classes);
      module->last_version = last;
      module->active_count = active;
      module->deleted_count = deleted;
      bool read = ReadSlots(in, groups, module->group_slots) && in.Skip(4) &&
                  ReadSlots(in, classes, module->class_slots);
      return read ? module : nullptr;
    }
    default:
      return nullptr;  // no record length to skip it by
  }
}

bool LIBRARY::Load() {
  entries_.reset(MakeObject<LINKLIST>("LIBRARY", 110, "Library", &arena_));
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
  index_.Reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, kEntriesReservedAtMost)));
  RecordReader in(file_.get(), header_.header_length,
                  std::min<std::int64_t>(file_length, INT32_MAX));
  for (std::int64_t i = 0; i < count; ++i) {
    std::int64_t at = in.position();
    EntryHeader header;
    if (!in.Header(&header) || header.offset != at) return false;
    LIBENTRY* entry = ReadEntry(in, header.type);
    if (entry == nullptr) return false;
    entry->read_header = header;
    entry->header = header;
    Insert(entry);
  }
  append_position_ = in.position();
  return true;
}
