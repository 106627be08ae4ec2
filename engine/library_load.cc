// LIBRARY: opening a library file and loading its entries. A file that does not hold together
// (signature, lengths, counts, strings, offsets) is not a library and is never written to.
#include <cstring>

#include "guarded_alloc.h"
#include "library.h"
#include "record_io.h"

namespace {

bool ReadSlots(RecordReader& in, s32* count, s32** slots, int line) {
  if (!in.S32(count) || *count < 0 || std::int64_t{*count} * 4 > in.remaining()) return false;
  std::size_t bytes = sizeof(s32) * static_cast<std::size_t>(*count);
  GuardedRelease("LIBRARY", line, *slots);
  *slots = static_cast<s32*>(GuardedAllocate("LIBRARY", line, bytes));
  for (s32 i = 0; i < *count; ++i) {
    if (!in.S32(&(*slots)[i])) return false;
  }
  return true;
}

LIBENTRY* ReadVersion(RecordReader& in) {
  unsigned char bytes[kVersionBodySize];
  if (!in.Bytes(bytes, kVersionBodySize)) return nullptr;
  auto* version = MakeObject<LIBFILE>("LIBRARY", 70);
  version->body = VersionBody::Decode(bytes);
  version->SetShortName(version->body.name);
  if (version->body.length < 0 || !in.Skip(std::int64_t{version->body.length} + 4)) {
    delete version;
    return nullptr;
  }
  return version;
}

LIBENTRY* ReadData(RecordReader& in) {
  char* name = nullptr;
  char* value = nullptr;
  LIBDATA* item = nullptr;
  if (in.String(&name, kMaxVariableString) && in.String(&value, kMaxVariableString) && in.Skip(4)) {
    item = MakeObject<LIBDATA>("LIBRARY", 80, name, value);
  }
  GuardedRelease("LIBRARY", 81, name);
  GuardedRelease("LIBRARY", 82, value);
  return item;
}

LIBENTRY* ReadSet(RecordReader& in, s16 type) {
  char* name = nullptr;
  char* description = nullptr;
  s32 number = 0;
  LIBSET* set = nullptr;
  if (in.String(&name, kMaxVariableString) && in.String(&description, kMaxVariableString) &&
      in.S32(&number) && in.Skip(4)) {
    set = type == kTypeGroup
              ? static_cast<LIBSET*>(MakeObject<LIBGROUP>("LIBRARY", 90, name, description, number))
              : MakeObject<LIBCLASS>("LIBRARY", 91, name, description, number);
  }
  GuardedRelease("LIBRARY", 92, name);
  GuardedRelease("LIBRARY", 93, description);
  return set;
}

LIBENTRY* ReadModule(RecordReader& in) {
  char* name = nullptr;
  if (!in.String(&name, kMaxVariableString)) return nullptr;
  auto* module = MakeObject<LIBMODULE>("LIBRARY", 100, name, 0, 0);
  GuardedRelease("LIBRARY", 101, name);
  if (in.S32(&module->last_version) && in.S32(&module->active_count) &&
      in.S32(&module->deleted_count) &&
      ReadSlots(in, &module->group_count, &module->group_slots, 102) &&
      ReadSlots(in, &module->class_count, &module->class_slots, 103)) {
    return module;
  }
  delete module;
  return nullptr;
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

bool LIBRARY::Load(const char* path, const char* mode) {
  entries_.reset(MakeObject<LINKLIST>("LIBRARY", 110, "Library"));
  file_.reset(MakeObject<FIO>("LIBRARY", 111, path, OpenForMode(path, mode)));
  if (!file_->IsOpen()) return false;
  std::int64_t file_length = file_->Length();
  unsigned char bytes[kLibraryHeaderSize];
  if (file_->Read(bytes, kLibraryHeaderSize) != kLibraryHeaderSize) return false;
  header_ = LibraryHeader::Decode(bytes);
  if (!header_.HasSignature()) return false;

  // In 64 bits: a hostile header length near the s32 minimum would overflow the subtraction.
  std::int64_t name_bytes = std::int64_t{header_.header_length} - kLibraryHeaderSize;
  if (name_bytes < 1 || name_bytes > kMaxLibraryName + 1 || header_.header_length > file_length) {
    return false;
  }
  name_ = static_cast<char*>(GuardedAllocate("LIBRARY", 112, static_cast<std::size_t>(name_bytes)));
  if (file_->Read(name_, static_cast<s32>(name_bytes)) != name_bytes ||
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
  RecordReader in(file_.get(), header_.header_length,
                  std::min<std::int64_t>(file_length, INT32_MAX));
  for (std::int64_t i = 0; i < count; ++i) {
    std::int64_t at = in.position();
    EntryHeader header;
    if (!in.Header(&header) || header.offset != at) return false;
    LIBENTRY* entry = nullptr;
    switch (header.type) {
      case kTypeFile:
        entry = ReadVersion(in);
        break;
      case kTypeData:
        entry = ReadData(in);
        break;
      case kTypeGroup:
      case kTypeClass:
        entry = ReadSet(in, header.type);
        break;
      case kTypeModule:
        entry = ReadModule(in);
        break;
      default:
        return false;  // no record length to skip it by
    }
    if (entry == nullptr) return false;
    entry->read_header = header;
    entry->header = header;
    Insert(entry);
  }
  append_position_ = in.position();
  return true;
}
