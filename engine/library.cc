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

Result LIBRARY::Create(const char* path, const char* description, const char* password) {
  if (path == nullptr || path[0] == '\0' || std::strlen(path) > kMaxLibraryName) {
    return Result::kWriteFailed;
  }
  ReplacementFile out(path, "wb");
  if (!out.IsOpen()) return Result::kWriteFailed;
  LibraryHeader header;
  Result status = WriteNewLibrary(out.File(), path, description, password, &header);
  if (status == Result::kOk && !out.Commit()) status = Result::kWriteFailed;
  return status;
}

Result LIBRARY::WriteNewLibrary(FIO* file, const char* name, const char* description,
                                const char* password, LibraryHeader* header) {
  std::size_t name_characters = std::strlen(name);
  *header = LibraryHeader::ForNewLibrary(static_cast<s32>(name_characters), CalendarNow());
  unsigned char bytes[kLibraryHeaderSize];
  header->Encode(bytes);
  Result status = WriteAll(file, bytes, kLibraryHeaderSize);
  if (status == Result::kOk) status = WriteAll(file, name, static_cast<s32>(name_characters) + 1);

  char description_value[kDescriptionLength + 1];
  BlankPadded(description_value, kDescriptionLength, description);
  char password_value[kPasswordLength + 1];
  BlankPadded(password_value, kPasswordLength, password);
  EntryArena arena;
  LIBDATA description_item(arena, kDescriptionItem, description_value);
  LIBDATA password_item(arena, kPasswordItem, password_value);
  if (status == Result::kOk) status = description_item.Write(file);
  if (status == Result::kOk) status = password_item.Write(file);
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

Result LIBRARY::Open(const char* path, const char* mode, std::unique_ptr<LIBRARY>& out) {
  out.reset();
  if (!OpensForReading(path)) return Result::kNotFound;
  out.reset(new LIBRARY(path, mode, Readable{}));
  return Result::kOk;
}

LIBRARY::~LIBRARY() { Unload(); }

void LIBRARY::Unload() {
  file_.reset();
  index_.Clear();
  // The entries, their strings and arrays and the list's elements all go with the arena.
  entries_.reset();
  arena_.ReleaseAll("LIBRARY", 49);
  GuardedRelease("LIBRARY", 50, name_);
  name_ = nullptr;
  loaded_ = false;
}

void LIBRARY::Insert(LIBENTRY* entry) {
  entries_->insert(entry);
  index_.Add(entry);
}

s32 VersionNumberOf(const char* version_text, bool* has_digits) {
  if (has_digits != nullptr) *has_digits = false;
  if (version_text == nullptr) return 0;
  const char* p = version_text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (has_digits != nullptr) *has_digits = *p >= '0' && *p <= '9';
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = INT32_MAX;  // no version number is that high
  }
  return static_cast<s32>(negative ? -value : value);
}

Result LIBRARY::Find(char* name, const char* version_text, s16 type, LIBENTRY** out) {
  *out = nullptr;
  if (!loaded_) return Result::kNoLibrary;
  if (name == nullptr) return Result::kNotFound;
  s32 wanted = VersionNumberOf(version_text);
  FoldToUpper(name);
  for (LIBENTRY* entry = index_.Newest(type, name); entry != nullptr;
       entry = entry->older_namesake) {
    if (!entry->IsActive()) continue;
    if (type == kTypeFile && wanted != 0 && static_cast<LIBFILE*>(entry)->Version() != wanted) {
      continue;
    }
    *out = entry;
    return Result::kOk;
  }
  return Result::kNotFound;
}

Result LIBRARY::Find(std::string_view name, const char* version_text, s16 type, LIBENTRY** out) {
  std::string folded(name);
  return Find(folded.data(), version_text, type, out);
}

s32 LIBRARY::CountEntries(s16 type, EntryState state) {
  if (!loaded_) return 0;
  s32 count = 0;
  for (LIBENTRY* entry : index_.OfType(type)) count += entry->header.state == state ? 1 : 0;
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

Result LIBRARY::WriteHeader() { return WriteHeaderTo(file_.get(), header_); }

Result LIBRARY::WriteHeaderTo(FIO* file, const LibraryHeader& header) {
  unsigned char bytes[kLibraryHeaderSize];
  header.Encode(bytes);
  if (file->Seek(0) != 1) return Result::kWriteFailed;
  return WriteAll(file, bytes, kLibraryHeaderSize);
}

Result LIBRARY::FlushChanges() { return FlushedStatus(file_.get(), Result::kOk); }

void LIBRARY::RestoreHeader(const LibraryHeader& before) {
  header_ = before;
  file_->ClearError();
  WriteHeader();
  file_->Flush();
  file_->ClearError();
}

Result LIBRARY::CommitAppended(s32 new_entries, std::int64_t new_append_position,
                               LibraryHeader before) {
  Result status = FlushChanges();  // the entries reach the file before the header counts them
  if (status == Result::kOk) {
    header_.active_entries += new_entries;
    header_.change_time = CalendarNow();
    status = WriteHeader();
    if (status == Result::kOk) status = FlushChanges();
  }
  if (status != Result::kOk) {
    RestoreHeader(before);
    return Result::kWriteFailed;
  }
  append_position_ = new_append_position;
  return Result::kOk;
}

bool LIBRARY::FitsInFile(std::int64_t bytes) const {
  return bytes >= 0 && append_position_ + bytes <= INT32_MAX;
}

Result LIBRARY::SeekAppend() {
  file_->ClearError();
  return file_->Seek(append_position_) == 1 ? Result::kOk : Result::kWriteFailed;
}

Result LIBRARY::MarkDeleted(LIBENTRY* entry) {
  if (!loaded_) return Result::kNoLibrary;
  if (entry == nullptr || !entry->IsActive()) return Result::kNotFound;
  LibraryHeader before = header_;
  header_.deleted_entries += 1;
  header_.active_entries -= 1;
  header_.change_time = CalendarNow();
  file_->ClearError();
  Result status = WriteHeader();
  entry->header.state = EntryState::kDeleted;
  if (status == Result::kOk) status = WriteEntryHeader(entry);
  if (status == Result::kOk) status = FlushChanges();
  if (status != Result::kOk) {
    RevertDeletion(entry, before);
    return Result::kWriteFailed;
  }
  return Result::kOk;
}

void LIBRARY::UndoMarkDeleted(LIBENTRY* entry) {
  LibraryHeader before = header_;
  before.deleted_entries -= 1;
  before.active_entries += 1;
  RevertDeletion(entry, before);
}

void LIBRARY::RevertDeletion(LIBENTRY* entry, const LibraryHeader& before) {
  entry->header.state = EntryState::kActive;
  file_->ClearError();
  WriteEntryHeader(entry);
  RestoreHeader(before);
}

Result LIBRARY::WriteEntryHeader(LIBENTRY* entry) {
  if (file_->Seek(entry->Offset()) != 1) return Result::kWriteFailed;
  RecordBuilder record;
  record.Header(entry->header);
  return record.WriteTo(file_.get());
}
