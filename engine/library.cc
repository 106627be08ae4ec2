// LIBRARY: creation, closing, lookups and the header bookkeeping the other operations share.
#include "library.h"

#include <algorithm>
#include <cstring>

#include "fixed_field.h"
#include "front_end.h"
#include "guarded_alloc.h"
#include "record_io.h"
#include "replacement_file.h"

namespace {

// A value text of exactly width characters: text's characters (cut at width), then blanks.
void BlankPadded(char* out, int width, const char* text) {
  std::memset(out, ' ', width);
  out[width] = '\0';
  if (text != nullptr) std::memcpy(out, text, std::min<std::size_t>(width, std::strlen(text)));
}

}  // namespace

s32 LIBRARY::Create(const char* path, const char* description, const char* password) {
  if (path == nullptr || path[0] == '\0' || std::strlen(path) > kMaxLibraryName) {
    return kStatusWriteFailed;
  }
  ReplacementFile out(path, "wb");
  if (!out.IsOpen()) return kStatusWriteFailed;
  LibraryHeader header;
  s32 status = WriteNewLibrary(out.File(), path, description, password, &header);
  if (status == kStatusOk && !out.Commit()) status = kStatusWriteFailed;
  return status;
}

s32 LIBRARY::WriteNewLibrary(FIO* file, const char* name, const char* description,
                             const char* password, LibraryHeader* header) {
  std::size_t name_characters = std::strlen(name);
  *header = LibraryHeader::ForNewLibrary(static_cast<s32>(name_characters), CalendarNow());
  unsigned char bytes[kLibraryHeaderSize];
  header->Encode(bytes);
  s32 status = WriteAll(file, bytes, kLibraryHeaderSize);
  if (status == kStatusOk) status = WriteAll(file, name, static_cast<s32>(name_characters) + 1);

  char description_value[kDescriptionLength + 1];
  BlankPadded(description_value, kDescriptionLength, description);
  char password_value[kPasswordLength + 1];
  BlankPadded(password_value, kPasswordLength, password);
  LIBDATA description_item(kDescriptionItem, description_value);
  LIBDATA password_item(kPasswordItem, password_value);
  if (status == kStatusOk) status = description_item.Write(file);
  if (status == kStatusOk) status = password_item.Write(file);
  return status;
}

namespace {

bool OpensForReading(const char* path) {
  return CurrentFileSystem()->Open(path ? path : "", "rb") != nullptr;
}

// The path, once it is known to open for reading; otherwise the program ends through the front end.
const char* ReadableOrEnd(const char* path) {
  if (!OpensForReading(path)) EndOnLibraryNotOpened(path ? path : "");
  return path;
}

}  // namespace

LIBRARY::LIBRARY(const char* path, const char* mode)
    : LIBRARY(ReadableOrEnd(path), mode, Readable{}) {}

LIBRARY::LIBRARY(const char* path, const char* mode, Readable) {
  identity_ = CurrentFileSystem()->Identify(path);
  if (!Load(path, mode)) Unload();
}

s32 LIBRARY::Open(const char* path, const char* mode, std::unique_ptr<LIBRARY>& out) {
  out.reset();
  if (!OpensForReading(path)) return kStatusNotFound;
  out.reset(new LIBRARY(path, mode, Readable{}));
  return kStatusOk;
}

LIBRARY::~LIBRARY() { Unload(); }

void LIBRARY::Unload() {
  file_.reset();
  index_.Clear();
  if (entries_ != nullptr) {
    std::vector<LIBENTRY*> held;
    for (LISTOBJECT* o = entries_->first(); o != nullptr; o = entries_->next()) {
      held.push_back(static_cast<LIBENTRY*>(o));
    }
    for (LIBENTRY* entry : held) DestroyEntry(entry);
    entries_.reset();
  }
  GuardedRelease("LIBRARY", 50, name_);
  name_ = nullptr;
  loaded_ = false;
}

void LIBRARY::DestroyEntry(LIBENTRY* entry) {
  switch (entry->Type()) {
    case kTypeFile:
      delete static_cast<LIBFILE*>(entry);
      break;
    case kTypeData:
      delete static_cast<LIBDATA*>(entry);
      break;
    case kTypeGroup:
      delete static_cast<LIBGROUP*>(entry);
      break;
    case kTypeClass:
      delete static_cast<LIBCLASS*>(entry);
      break;
    case kTypeModule:
      delete static_cast<LIBMODULE*>(entry);
      break;
    default:
      delete entry;
      break;
  }
}

void LIBRARY::Insert(LIBENTRY* entry) {
  entries_->insert(entry);
  index_.Add(entry, EntryName(entry));
}

s32 VersionNumberOf(const char* version_text) {
  if (version_text == nullptr) return 0;
  const char* p = version_text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = INT32_MAX;  // no version number is that high
  }
  return static_cast<s32>(negative ? -value : value);
}

s32 LIBRARY::Find(char* name, const char* version_text, s16 type, LIBENTRY** out) {
  *out = nullptr;
  if (!loaded_) return kStatusNoLibrary;
  if (name == nullptr) return kStatusNotFound;
  s32 wanted = VersionNumberOf(version_text);
  FoldToUpper(name);
  const std::vector<LIBENTRY*>& named = index_.Named(type, name);
  for (auto it = named.rbegin(); it != named.rend(); ++it) {
    LIBENTRY* entry = *it;
    if (!entry->IsActive()) continue;
    if (type == kTypeFile && wanted != 0 && static_cast<LIBFILE*>(entry)->Version() != wanted) {
      continue;
    }
    *out = entry;
    return kStatusOk;
  }
  return kStatusNotFound;
}

s32 LIBRARY::CountEntries(s16 type, s16 status) {
  if (!loaded_) return 0;
  s32 count = 0;
  for (LIBENTRY* entry : index_.OfType(type)) count += entry->header.status == status ? 1 : 0;
  return count;
}

void LIBRARY::ForEachActive(s16 type, const std::function<void(LIBENTRY*)>& visit) {
  if (!loaded_) return;
  const std::vector<LIBENTRY*>& all = index_.OfType(type);
  // Entries added by visit land behind the end and are not visited.
  for (std::size_t i = all.size(); i-- > 0;) {
    if (all[i]->IsActive()) visit(all[i]);
  }
}

bool LIBRARY::IsThisLibrary(const char* path) const {
  return path != nullptr && CurrentFileSystem()->Identify(path) == identity_;
}

// --- Writing the header --------------------------------------------------------------------

s32 LIBRARY::WriteHeader() { return WriteHeaderTo(file_.get(), header_); }

s32 LIBRARY::WriteHeaderTo(FIO* file, const LibraryHeader& header) {
  unsigned char bytes[kLibraryHeaderSize];
  header.Encode(bytes);
  if (file->Seek(0) != 1) return kStatusWriteFailed;
  return WriteAll(file, bytes, kLibraryHeaderSize);
}

s32 LIBRARY::FlushChanges() { return FlushedStatus(file_.get(), kStatusOk); }

void LIBRARY::RestoreHeader(const LibraryHeader& before) {
  header_ = before;
  file_->ClearError();
  WriteHeader();
  file_->Flush();
  file_->ClearError();
}

s32 LIBRARY::CommitAppended(s32 new_entries, std::int64_t new_append_position,
                            LibraryHeader before) {
  s32 status = FlushChanges();  // the entries reach the file before the header counts them
  if (status == kStatusOk) {
    header_.active_entries += new_entries;
    header_.change_time = CalendarNow();
    status = WriteHeader();
    if (status == kStatusOk) status = FlushChanges();
  }
  if (status != kStatusOk) {
    RestoreHeader(before);
    return kStatusWriteFailed;
  }
  append_position_ = new_append_position;
  return kStatusOk;
}

bool LIBRARY::FitsInFile(std::int64_t bytes) const {
  return bytes >= 0 && append_position_ + bytes <= INT32_MAX;
}

s32 LIBRARY::SeekAppend() {
  file_->ClearError();
  return file_->Seek(append_position_) == 1 ? kStatusOk : kStatusWriteFailed;
}

s32 LIBRARY::MarkDeleted(LIBENTRY* entry) {
  if (!loaded_) return kStatusNoLibrary;
  if (entry == nullptr || !entry->IsActive()) return kStatusNotFound;
  LibraryHeader before = header_;
  header_.deleted_entries += 1;
  header_.active_entries -= 1;
  header_.change_time = CalendarNow();
  file_->ClearError();
  s32 status = WriteHeader();
  entry->header.status = kStatusDeleted;
  if (status == kStatusOk) status = WriteEntryHeader(entry);
  if (status == kStatusOk) status = FlushChanges();
  if (status != kStatusOk) {
    RevertDeletion(entry, before);
    return kStatusWriteFailed;
  }
  return kStatusOk;
}

void LIBRARY::UndoMarkDeleted(LIBENTRY* entry) {
  LibraryHeader before = header_;
  before.deleted_entries -= 1;
  before.active_entries += 1;
  RevertDeletion(entry, before);
}

void LIBRARY::RevertDeletion(LIBENTRY* entry, const LibraryHeader& before) {
  entry->header.status = kStatusActive;
  file_->ClearError();
  WriteEntryHeader(entry);
  RestoreHeader(before);
}

s32 LIBRARY::WriteEntryHeader(LIBENTRY* entry) {
  if (file_->Seek(entry->Offset()) != 1) return kStatusWriteFailed;
  RecordBuilder record;
  record.Header(entry->header);
  return record.WriteTo(file_.get());
}
