// LIBRARY: creation, closing, lookups and the header bookkeeping the other operations share.
#include "engine/library.h"

#include <algorithm>
#include <cstring>

#include "engine/base/fixed_field.h"
#include "engine/base/front_end.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/record_io.h"
#include "engine/storage/file_system.h"
#include "engine/storage/replacement_file.h"

namespace {

// A value text of exactly width characters: text's characters (cut at width), then blanks.
void BlankPadded(char* out, int width, const char* text) {
  // out needs width + 1 bytes. With width 5, "AB" becomes "AB" and three blanks, and null text
  // becomes five blanks.
  std::memset(out, ' ', width);
  out[width] = '\0';
  if (text != nullptr) std::memcpy(out, text, std::min<std::size_t>(width, std::strlen(text)));
}

}  // namespace

Result LIBRARY::Create(const char* path, const char* description, const char* password,
                       const LibraryOptions& options) {
  if (path == nullptr || path[0] == '\0' || std::strlen(path) > kMaxLibraryName) {
    return Result::kWriteFailed;
  }
  ReplacementFile out(path, "wb");
  if (!out.IsOpen()) return Result::kWriteFailed;
  LibraryHeader header;
  Result status = WriteNewLibrary(out.File(), path, description, password, &header);
  return status == Result::kOk ? PutInPlace(out, path, options) : status;
}

Result LIBRARY::PutInPlace(ReplacementFile& out, const char* target,
                           const LibraryOptions& options) {
  FileSystem& files = *CurrentFileSystem();
  // The content is synced before Commit() below, so that the name never points to a file whose
  // bytes could still be lost.
  if (options.sync && !out.File()->Sync()) return Result::kWriteFailed;
  // A library under the target's name is locked, so that no change of another program is under
  // way, and mended first, so that its journal never meets the new file.
  std::unique_ptr<FileStream> existing = files.Open(target, "r+b");
  // Declared outside the branch so that the old file's stream, and the lock taken through it,
  // lasts until after Commit().
  std::unique_ptr<LibraryStream> old;
  if (existing != nullptr) {
    old = std::make_unique<LibraryStream>(std::move(existing), target, options.sync);
    if (!old->Lock(LockKind::kExclusive, options.lock_wait_ms)) return Result::kInUse;
    // A journal that does not belong to the old file goes aside all the same: the new file replaces
    // that file, and must never meet it either.
    if (old->Recover() != JournalVerdict::kNone && !old->JournalMovedAside()) {
      return Result::kWriteFailed;
    }
  } else {
    // No library could be opened under the name, but a journal may still lie there; left in place,
    // it would be taken for the new file's.
    std::string journal = JournalPathOf(target);
    JournalContent unused;
    if (ReadJournal(journal, &unused) != JournalState::kAbsent &&
        !MoveJournalAside(journal, options.sync)) {
      return Result::kWriteFailed;
    }
  }
  if (!out.Commit(options.sync)) return Result::kWriteFailed;
  // Syncing the file does not cover its directory entry; the folder is synced so that the new name
  // lasts too.
  if (options.sync && !files.SyncFolderOf(target)) return Result::kWriteFailed;
  return Result::kOk;
}

// The records go out one behind the other from the file's current position, without a seek, so
// their order here is the file's layout. After the first failure the remaining writes are skipped
// and that status is returned.
Result LIBRARY::WriteNewLibrary(FIO* file, const char* name, const char* description,
                                const char* password, LibraryHeader* header) {
  std::size_t name_characters = std::strlen(name);
  *header = LibraryHeader::ForNewLibrary(static_cast<s32>(name_characters), CalendarNow());
  unsigned char bytes[kLibraryHeaderSize];
  header->Encode(bytes);
  Result status = WriteAll(file, bytes, kLibraryHeaderSize);
  // The extra byte is the name's terminating zero.
  if (status == Result::kOk) status = WriteAll(file, name, static_cast<s32>(name_characters) + 1);

  char description_value[kDescriptionLength + 1];
  BlankPadded(description_value, kDescriptionLength, description);
  char password_value[kPasswordLength + 1];
  BlankPadded(password_value, kPasswordLength, password);
  // Declared before the two items built on it, so it is destroyed after them.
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
  // A null path is tried as an empty one, which does not open, so the path returned is never null
  // and can go straight into path_.
  if (!OpensForReading(path)) EndOnLibraryNotOpened(path ? path : "");
  return path;
}

}  // namespace

// The check runs while the arguments of the delegated constructor are evaluated, before any member
// of the library exists.
LIBRARY::LIBRARY(const char* path, const char* mode, const LibraryOptions& options)
    : LIBRARY(ReadableOrEnd(path), mode, options, Readable{}) {}

LIBRARY::LIBRARY(const char* path, const char* mode, const LibraryOptions& options, Readable,
                 bool load)
    : path_(path), mode_(mode), options_(options) {
  OpenFile();
  if (!load) return;
  Result status = LoadLocked();
  // A failed load still leaves a valid object: Unload() drops what was read and closes the file,
  // and the status is kept as the reason operations give.
  if (status != Result::kOk) {
    Unload();
    not_loaded_status_ = status;
  }
}

void LIBRARY::OpenFile() {
  std::unique_ptr<FileStream> stream = OpenForMode(path_.c_str(), mode_.c_str());
  stream_ = nullptr;
  if (stream != nullptr) {
    auto library_stream = std::make_unique<LibraryStream>(std::move(stream), path_, options_.sync);
    // The raw pointer is taken before ownership moves on into the FIO below; it is valid only as
    // long as file_ holds that FIO.
    stream_ = library_stream.get();
    stream = std::move(library_stream);
  }
  // An FIO is made even when the stream is null, so file_ itself is set either way.
  file_.reset(MakeObject<FIO>("LIBRARY", 111, path_.c_str(), std::move(stream)));
}

Result LIBRARY::Open(const char* path, const char* mode, std::unique_ptr<LIBRARY>& out,
                     const LibraryOptions& options) {
  return OpenReadable(path, mode, out, options, true);
}

Result LIBRARY::OpenUnloaded(const char* path, const char* mode, std::unique_ptr<LIBRARY>& out,
                             const LibraryOptions& options) {
  return OpenReadable(path, mode, out, options, false);
}

Result LIBRARY::OpenReadable(const char* path, const char* mode, std::unique_ptr<LIBRARY>& out,
                             const LibraryOptions& options, bool load) {
  out.reset();
  if (!OpensForReading(path)) return Result::kNotFound;
  // Plain new, because std::make_unique cannot reach the private constructor.
  out.reset(new LIBRARY(path, mode, options, Readable{}, load));
  return Result::kOk;
}

LIBRARY::~LIBRARY() { Unload(); }

// Runs a second time from the destructor after a failed load, so each step must bear repeating;
// name_ is set to null for that reason, since GuardedRelease() ignores null but not a freed block.
void LIBRARY::Unload() {
  file_.reset();
  stream_ = nullptr;
  index_.Clear();
  // The entries, their strings and arrays and the list's elements all go with the arena; so do
  // those of earlier loads.
  entries_.reset();
  ReleaseEarlierLoads();
  arena_->ReleaseAll("LIBRARY", 49);
  GuardedRelease("LIBRARY", 50, name_);
  name_ = nullptr;
  loaded_ = false;
}

void LIBRARY::ReleaseEarlierLoads() {
  // The lists go before the arenas, which hold their elements.
  retired_.clear();
  for (std::unique_ptr<EntryArena>& arena : retired_arenas_) arena->ReleaseAll("LIBRARY", 52);
  retired_arenas_.clear();
}

// Unlike the entries, the name is freed at once: a pointer obtained from Name() does not survive
// loading again.
void LIBRARY::RetireEntries() {
  RetireEntryObjects();
  GuardedRelease("LIBRARY", 51, name_);
  name_ = nullptr;
}

// Lists and arenas are moved aside rather than destroyed, which keeps entry pointers held by
// callers readable. The index is cleared because it would otherwise still find them.
void LIBRARY::RetireEntryObjects() {
  index_.Clear();
  if (entries_ != nullptr) retired_.push_back(std::move(entries_));
  // The next load's entries go into an arena of their own, so the earlier ones can go alone.
  retired_arenas_.push_back(std::move(arena_));
  arena_ = std::make_unique<EntryArena>();
}

void LIBRARY::Insert(LIBENTRY* entry) {
  entries_->insert(entry);
  index_.Add(*entries_, entry);
}

// For example, " -12a" gives -12 and "+7" gives 7. A lone "-" gives 0 with has_digits false, which
// is how a caller tells it from a written "0".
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
    // Clamping at each digit also keeps the next multiplication within 64 bits: "99999999999" ends
    // as 2147483647, and its negation still fits an s32.
    if (value > INT32_MAX) value = INT32_MAX;  // no version number is that high
  }
  return static_cast<s32>(negative ? -value : value);
}

Result LIBRARY::Find(char* name, const char* version_text, s16 type, LIBENTRY** out) {
  *out = nullptr;
  if (!loaded_) return Result::kNoLibrary;
  if (name == nullptr) return Result::kNotFound;
  s32 wanted = VersionNumberOf(version_text);
  // Folding comes after the checks, so a call that fails them leaves the caller's text as it was.
  FoldToUpper(name);
  *out = index_.NewestNamed(type, name, [&](const LIBENTRY* entry) {
    // The type is tested before the cast, which holds only for file entries; other types ignore
    // the version text. A wanted version of 0, written or defaulted, accepts any active version.
    return entry->IsActive() &&
           (type != kTypeFile || wanted == 0 ||
            static_cast<const LIBFILE*>(entry)->Version() == wanted);
  });
  return *out != nullptr ? Result::kOk : Result::kNotFound;
}

Result LIBRARY::Find(std::string_view name, const char* version_text, s16 type, LIBENTRY** out) {
  // The char* overload folds in place and needs a writable, zero-terminated buffer, which a
  // string_view does not promise.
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
  // The index keeps entries in the order they were added, so walking it from the end gives list
  // order: A, B, C added in turn are visited as C, B, A.
  EntryIndex::EntryView all = index_.OfType(type);
  // Entries added by visit land behind the end and are not visited.
  for (std::size_t i = all.size(); i-- > 0;) {
    // The state is read when the entry's turn comes, so one that an earlier visit deleted is
    // skipped.
    if (all[i]->IsActive()) visit(all[i]);
  }
}

bool LIBRARY::IsThisLibrary(const char* path) const {
  // Comparing identities instead of paths recognizes the library under a link or another spelling.
  // A path that does not exist matches nothing.
  return path != nullptr && CurrentFileSystem()->Identify(path) == known_status_.identity;
}

// --- Writing the header --------------------------------------------------------------------

Result LIBRARY::WriteHeader() { return WriteHeaderTo(file_.get(), header_); }

Result LIBRARY::WriteHeaderTo(FIO* file, const LibraryHeader& header) {
  unsigned char bytes[kLibraryHeaderSize];
  header.Encode(bytes);
  if (!file->Seek(0)) return Result::kWriteFailed;
  return WriteAll(file, bytes, kLibraryHeaderSize);
}

Result LIBRARY::FlushChanges() { return FlushedStatus(file_.get(), Result::kOk); }

// Called once the new entries' bytes are written: only the header makes them count. The append
// position moves after the header succeeded, so after a failure the next append starts at the old
// place.
Result LIBRARY::CommitAppended(s32 new_entries, std::int64_t new_append_position) {
  header_.active_entries += new_entries;
  header_.change_time = CalendarNow();
  Result status = WriteHeader();
  if (status == Result::kOk) append_position_ = new_append_position;
  return status;
}

bool LIBRARY::FitsInFile(std::int64_t bytes) const {
  // The end of the file must stay within a signed 32-bit offset. From position 2147483000, 647
  // more bytes fit and 648 do not.
  return bytes >= 0 && append_position_ + bytes <= INT32_MAX;
}

Result LIBRARY::SeekAppend() {
  // The error indicator is kept until cleared, so an earlier failure would otherwise be counted
  // against this append.
  file_->ClearError();
  return file_->Seek(append_position_) ? Result::kOk : Result::kWriteFailed;
}

Result LIBRARY::MarkDeleted(LIBENTRY* entry) {
  // The place is noted before the lock is taken, because Access may load the file again and leave
  // entry pointing to a retired object. EntryAt() then finds its present counterpart.
  EntryPlace place = PlaceOf(entry);
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  entry = EntryAt(place);
  if (entry == nullptr || !entry->IsActive()) return access.Finish(Result::kNotFound);
  header_.deleted_entries += 1;
  header_.active_entries -= 1;
  header_.change_time = CalendarNow();
  Result status = WriteHeader();
  // Set even when the header write failed: both writes belong to one change, and Finish() puts
  // back the file and what is loaded.
  entry->header.state = EntryState::kDeleted;
  if (status == Result::kOk) status = WriteEntryHeader(entry);
  return access.Finish(status);
}

s32 LIBRARY::HighestMaxActiveCount() const {
  // Division rounds down, so count times classes stays within the limit: a limit of 100 with 8
  // classes would give 12. The max keeps a zero class count from dividing by zero.
  return kMaxSlotsPerRecord / std::max<s32>(1, header_.max_classes_per_module);
}

Result LIBRARY::SetMaxActiveCount(s32 count) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  // Checked only under the lock, since the bound comes from the header, which Access may just have
  // loaded again. Returning without Finish() abandons the change.
  if (count < 1 || count > HighestMaxActiveCount()) return Result::kTooManyVersions;
  header_.max_active_count = count;
  header_.change_time = CalendarNow();
  return access.Finish(WriteHeader());
}

// Overwrites the header at the entry's own offset and leaves the rest of its record alone. The
// file position ends up there, so an append must go through SeekAppend() first.
Result LIBRARY::WriteEntryHeader(LIBENTRY* entry) {
  if (!file_->Seek(entry->Offset())) return Result::kWriteFailed;
  RecordBuilder record;
  record.Header(entry->header);
  return record.WriteTo(file_.get());
}
