// LIBRARY: an open library file held in memory. It mirrors the file's header, holds the library
// name and one entry object per entry record in a LINKLIST named "Library", and writes every change
// to the file before the operation returns. There is no separate save and no undo.
//
// Beside other programs: an operation that changes the library holds an exclusive lock on it for
// its whole change, one that reads the file a shared lock while it reads; between operations the
// library is not locked. A lock not had within the options' lock wait gives kInUse and changes
// nothing. Under
// the lock, a file that another program changed since it was loaded (another file under the name,
// or another size, modification time or header) is loaded again before anything is looked up, and
// a hot journal beside it is rolled back first (by a LIBRARY that may write the file; one that
// cannot answers kNeedsRecovery). Each change is whole or not at all (LibraryStream): it is
// durable when it reports kOk, and a failed one leaves the file, and what is loaded, as before.
//
// Loading again replaces every entry object. Entries handed out before stay valid memory until the
// library is closed (or ReleaseEarlierLoads() lets them go), but lookups no longer return them; an operation given one works on the entry
// now at its place, or answers kNotFound when that entry is gone. Generation() counts the loads, so
// a front end knows when to fill its lists again.
//
// List order: each loaded or newly written entry is inserted first, so a forward walk of Entries()
// visits the most recently loaded or added entry first (the reverse of file order). A lookup
// without a version number returns the first match in list order. An index kept beside the list
// answers lookups without walking it; lookups never move the list's cursor.
//
// Ownership: the LIBRARY owns its file wrapper, name, list and entry objects. Entries handed out
// by lookups stay owned by the LIBRARY and are valid until it is closed.
//
// Names passed in as char* are folded to upper case in place: the caller's text changes (pomrel
// echoes the folded name); Find() also takes a std::string_view and folds a copy. Version
// texts are read as decimal numbers (leading blanks and a sign allowed, digits up to the first
// other character; no digits, or no text, means "the first active version in list order").
//
// A file that does not carry the signature, or that is damaged (lengths, counts, strings or
// offsets that do not fit the file), is not a library: IsLoaded() is false, nothing is ever written
// to it, and every operation that needs the file returns kNoLibrary.
//
// Results are named by their Result values without the prefix: kOk; kNotFound; and so on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/options.h"
#include "engine/base/result.h"
#include "engine/entry_index.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/memory/linked_list.h"
#include "engine/record/libdata.h"
#include "engine/record/libentry.h"
#include "engine/record/libfile.h"
#include "engine/record/libmodule.h"
#include "engine/record/library_header.h"
#include "engine/record/libset.h"
#include "engine/storage/fio.h"
#include "engine/storage/library_stream.h"
#include "engine/storage/records_cache.h"
#include "engine/version_reader.h"

class RecordSource;

struct RecordFields;

class LIBRARY {
 public:
  // Writes a new library file at path: header, path as the library name, "DESCRIPTION"
  // (description, blank-padded to 28, longer text cut) and "DATE" (password, blank-padded to 13,
  // longer text cut). The file is closed again. It replaces an existing file at path only once it
  // is complete and synced, as a ReplacementFile does, after locking a library there and rolling
  // back its journal. kOk; kWriteFailed when the file cannot be created or written; kInUse when a
  // library under path stays locked by another program.
  static Result Create(const char* path, const char* description, const char* password,
                       const LibraryOptions& options = {});

  // Opens and loads the library (both front ends pass "r+b"). A file that cannot be opened for
  // reading ends the program through the front end's library_not_opened hook. options hold for
  // every operation on it.
  LIBRARY(const char* path, const char* mode, const LibraryOptions& options = {});
  // Opens and loads the library like the constructor, but a file that cannot be opened for reading
  // is an answer, not the end of the program: kOk and the library in out (loaded or not, as
  // IsLoaded() tells), or kNotFound and out empty.
  static Result Open(const char* path, const char* mode, std::unique_ptr<LIBRARY>& out,
                     const LibraryOptions& options = {});
  // Opens the file like Open() but loads none of it, for a caller that reads the file itself
  // under WhileShared() (verify and salvage scan it record by record), so that opening costs
  // nothing per entry. IsLoaded() is false, and every other operation answers as on a file that
  // did not load (kNoLibrary).
  static Result OpenUnloaded(const char* path, const char* mode, std::unique_ptr<LIBRARY>& out,
                             const LibraryOptions& options = {});
  // Closes the file and destroys every entry.
  ~LIBRARY();
  LIBRARY(const LIBRARY&) = delete;
  LIBRARY& operator=(const LIBRARY&) = delete;

  bool IsLoaded() const { return loaded_; }
  // What an operation that needs the file answers while the library is not loaded: kNoLibrary, or
  // kInUse, kNeedsRecovery or a journal's result (kJournalUnreadable, kJournalNotItsOwn,
  // kJournalDamaged) when the file could not be loaded for those reasons.
  Result NotLoadedStatus() const { return not_loaded_status_; }
  // Loads the file again when another program changed it. kOk; kNoLibrary; kInUse;
  // kNeedsRecovery or a journal's result.
  Result Refresh();
  // Runs body under the shared lock, once a hot journal is rolled back (or found, by a program
  // that may only read), whether or not the file loads: body reads the file as no writer leaves
  // it. kOk; kNoLibrary when the file is not open; kInUse; kNeedsRecovery or a journal's result.
  Result WhileShared(const std::function<void()>& body);
  // The name of the library's journal: the name of the file itself (links followed) + "-journal".
  std::string JournalPath() const;
  // Whether the journal that the last kJournalNotItsOwn or kJournalDamaged concerned was moved
  // aside (to JournalPath() + ".aside"...), rather than left where it stands.
  bool JournalMovedAside() const;
  // What a program tells its user when an operation answered kNeedsRecovery, a journal's result or
  // kHardLinked, as one sentence about the library called name (and its journal); empty for any
  // other result.
  std::string RecoveryText(Result result, const std::string& name) const;
  // How often the file was loaded again since it was opened.
  s32 Generation() const { return generation_; }
  // Frees the entries of earlier loads, which lookups no longer return: a caller that holds none
  // of them (between its commands) keeps the library's memory bounded by the file as it is now,
  // however often another program changes it.
  void ReleaseEarlierLoads();
  // Runs body as one change: the operations it calls share one lock, one journal and one sync,
  // and are kept together or not at all. The change keeps what body made when body answers kOk
  // and no write of it failed; otherwise it is put back whole. body runs only once the change has
  // begun: a library in use, or one that cannot be written, answers as an operation would.
  Result InOneChange(const std::function<Result()>& body);
  // Opened for reading only, because the file cannot be written (asked for "r+b", it was opened
  // "rb"). Reading works as for any library; every write to it fails.
  bool IsReadOnly() const { return read_only_; }
  // The file whose entries are loaded (another file may have been put under the name since).
  const FileIdentity& LoadedFile() const { return known_status_.identity; }
  // A check that every operation on the file runs first, once the library is locked and loaded as
  // it is now: an operation it refuses reads and writes nothing and answers kNoLibrary (Refresh()
  // has loaded the file all the same). A front end that checked something about the library (its
  // password) so refuses to work on a file that is no longer the one it checked. The guard must
  // not call operations that lock the library (Find() does not).
  void SetAccessGuard(std::function<bool()> guard) { access_guard_ = std::move(guard); }
  const LibraryHeader& Header() const { return header_; }
  const char* Name() const { return name_ ? name_ : ""; }
  LINKLIST* Entries() { return entries_.get(); }
  Result LastStatus() const { return last_status_; }
  std::int64_t AppendPosition() const { return append_position_; }

  // --- Lookup and bookkeeping ---
  // kOk and the first active match in list order; kNotFound; kNoLibrary when not loaded.
  Result Find(char* name, const char* version_text, s16 type, LIBENTRY** out);
  template <class T>
  Result Find(char* name, const char* version_text, s16 type, T** out) {
    LIBENTRY* entry = nullptr;
    Result status = Find(name, version_text, type, &entry);
    *out = static_cast<T*>(entry);
    return status;
  }
  // The same lookup for a name the caller keeps: a folded copy of name is looked up.
  Result Find(std::string_view name, const char* version_text, s16 type, LIBENTRY** out);
  template <class T>
  Result Find(std::string_view name, const char* version_text, s16 type, T** out) {
    LIBENTRY* entry = nullptr;
    Result status = Find(name, version_text, type, &entry);
    *out = static_cast<T*>(entry);
    return status;
  }
  // Marks an active entry deleted (header first, then the entry header). kOk, or kWriteFailed.
  Result MarkDeleted(LIBENTRY* entry);
  // Sets the header's maximum active count: how many active versions one member may have from now
  // on. Member records made afterwards get class slots for that many versions; existing ones keep
  // theirs. kOk; kTooManyVersions when count is below 1 or above HighestMaxActiveCount();
  // kNoLibrary; kWriteFailed.
  Result SetMaxActiveCount(s32 count);
  // The highest maximum active count this library's header can hold and still load: its class
  // slots per member record stay within what any member record may have.
  s32 HighestMaxActiveCount() const;
  s32 CountEntries(s16 type, EntryState state);
  // Calls visit for every active entry of type, in list order, without moving the list's cursor.
  void ForEachActive(s16 type, const std::function<void(LIBENTRY*)>& visit);

  // --- Members and versions ---
  // Stores the file at source_path as the next version of its member (the path's last component,
  // folded in place). kOk; kNoName when the name is empty or longer than 12 characters; kNoLibrary;
  // kTooManyVersions; kWriteFailed.
  Result AddFile(char* source_path, u16 file_time, u16 file_date, void (*progress)(s32 remaining),
                 LIBFILE** out_version, s16 mark);
  // Writes a version's data to target (or its stored name) in the current directory, taking only
  // the target's last path component. kOk; kNotFound; kNoLibrary; kWriteFailed when the target
  // cannot be written or would be the library file itself or is not a plain name; kDamagedData
  // when the data were written but do not match the checksum stored with them (DamagedVersions()
  // names the version).
  Result Extract(char* member, const char* version_text, const char* target);
  Result DeleteVersion(char* member, const char* version_text);
  s32 LastVersion(char* member);
  Result FindVersionByDate(char* member, u16 file_time, u16 file_date, LIBFILE** out);

  // --- Groups and classes ---
  Result AddGroup(char* name, const char* description);
  Result AddClass(char* name, const char* description);
  Result AddToGroup(char* member, char* group);
  Result RemoveFromGroup(char* member, char* group);
  Result AddToClass(char* class_name, char* member, const char* version_text);
  Result RemoveFromClass(char* class_name, char* member, const char* version_text);
  // Extract every member of the group (its newest version) or every version of the class: kOk;
  // kNotFound; kNoLibrary; kWriteFailed when a target could not be written; else kDamagedData when
  // damaged data were written.
  Result ExtractGroup(char* group);
  Result ExtractClass(char* class_name);
  Result DeleteClass(char* class_name);
  // Takes every member out of the group. kOk; kNotFound; kNoLibrary; kWriteFailed when a slot
  // could not be written.
  Result EmptyGroup(char* group);
  Result FindGroupByNumber(s32 number, LIBGROUP** out);

  // --- Rewriting in place: descriptions and data items keep their stored length ---
  // After kWriteFailed from these, the file and what lookups find are as before (the file is
  // loaded again).
  // Sets a version's description (cut at 28 characters) and rewrites its body. kOk; kNotFound when
  // the version is gone; kNoLibrary; kWriteFailed when the write fails.
  Result SetDescription(LIBFILE* version, const char* text);
  // Overwrites a group's or class's stored description, cut or blank-padded to its length. kOk;
  // kNotFound; kNoLibrary; kWriteFailed when nothing was written (a description stored empty) or
  // the write failed.
  Result SetDescription(LIBSET* set, const char* text);
  // Replaces a data item's value, cut or blank-padded to its length, and rewrites the item. kOk;
  // kNotFound; kNoLibrary; kWriteFailed when the write fails.
  Result SetDataValue(LIBDATA* item, const char* text);

  // --- Data items ---
  Result AddData(char* name, const char* value);

  // --- Reading a version's data ---
  // Hands the version's data bytes to take, in blocks of at most 512 bytes, in file order. Data cut
  // short by the end of the file hand over what is there. kOk; kNoLibrary; kWriteFailed when the
  // data cannot be reached; kDamagedData when the data handed over do not match the checksum stored
  // with them (or are cut short).
  Result ReadVersionData(const LIBFILE& version,
                         const std::function<void(const char* bytes, s32 count)>& take);
  // Copies up to count of the version's data bytes, from offset on, into out, without summing
  // them: *got tells how many (fewer where the data end). For reading a version piece by piece;
  // ReadVersionData checks the whole. kOk; kNotFound when the version is gone; kNoLibrary;
  // kWriteFailed when the data cannot be reached or the file ends before them.
  Result ReadVersionPart(const LIBFILE& version, std::int64_t offset, char* out, s32 count,
                         s32* got);
  // A reader of the version's data through a stream of its own (VersionReader), which reads the
  // version as stored for as long as it lives, whatever becomes of the library. Made under the
  // shared lock, from the file as it is now. kOk and the reader in out; kNotFound when the version
  // is gone; kNoLibrary; kWriteFailed when the file cannot be opened again.
  Result OpenVersionReader(const LIBFILE& version, std::unique_ptr<VersionReader>* out);

  // --- Compress and report ---
  // Writes a new library at new_path with the active entries only, in file order; the open library
  // stays unchanged. The new library takes new_path's place once it is whole and synced. kOk;
  // kWriteFailed when the new library cannot be created or written or would be this one; kInUse
  // when a library under new_path stays locked by another program; kDamagedData when it was
  // written but holds damaged versions, copied with the checksum they carry so that the damage
  // stays detectable (DamagedVersions() names them).
  Result Compress(const char* new_path);

  // A version whose data do not sum to the checksum stored behind them.
  struct DamagedVersion {
    std::string member;
    s32 version = 0;
  };
  // The damaged versions that the latest Extract, ExtractGroup, ExtractClass or Compress met, in
  // the order met.
  const std::vector<DamagedVersion>& DamagedVersions() const { return damaged_; }
  // Writes the plain-text report. kOk; kReportNotCreated when the report cannot be created;
  // kNoLibrary.
  Result List(const char* report_path);

 private:
  struct Readable {};  // the file is known to open for reading
  // The lock and the freshness around one operation. The outermost access of an operation takes
  // the lock, rolls back a hot journal and loads the file again when another program changed it;
  // accesses within it join it. An exclusive access begins a change, which Finish() commits when
  // the operation succeeded and puts back otherwise; an access left unfinished puts it back too.
  class Access {
   public:
    Access(LIBRARY* library, LockKind kind);
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    // kOk when the operation may go on, else what it answers.
    Result status() const { return status_; }
    // The operation's result, made final: kWriteFailed when its change could not be made durable.
    Result Finish(Result status);

   private:
    LIBRARY* library_;
    LockKind kind_;
    bool outermost_;
    bool finished_ = false;
    Result status_ = Result::kOk;
  };
  // Where an entry stood, to find it again after the file was loaded again.
  struct EntryPlace {
    LIBENTRY* entry = nullptr;
    s32 generation = 0;
    s16 type = 0;
    s32 offset = 0;
    std::string name;
    s32 version = 0;  // of a version
    bool active = false;
  };

  // Loads the file unless load is false.
  LIBRARY(const char* path, const char* mode, const LibraryOptions& options, Readable,
          bool load = true);
  // Open() or OpenUnloaded(), as load says.
  static Result OpenReadable(const char* path, const char* mode, std::unique_ptr<LIBRARY>& out,
                             const LibraryOptions& options, bool load);
  // Writes a new library's header, name and two data items at the start of file; header receives
  // the header written. kOk, or kWriteFailed.
  static Result WriteNewLibrary(FIO* file, const char* name, const char* description,
                                const char* password, LibraryHeader* header);
  // Syncs the new library out holds and puts it in the place of target, once a library there is
  // locked and any journal beside it rolled back. kOk, kWriteFailed or kInUse.
  static Result PutInPlace(class ReplacementFile& out, const char* target,
                           const LibraryOptions& options);
  // The library's stream in mode, or for reading only when mode would write and the file cannot
  // be written.
  std::unique_ptr<FileStream> OpenForMode(const char* path, const char* mode);
  void OpenFile();
  Result LoadLocked();
  bool Load();
  void NewEntryList();
  // The entries of a file whose first bytes are head (header and name): from the records cache
  // when it holds an image that can be trusted, else from the file, recording an image of the
  // records for the cache when it pays.
  bool ReadEntries(std::int64_t file_length, const std::string& head);
  bool ReadCachedEntries(std::unique_ptr<RecordsImage> image, const std::string& head,
                         std::int64_t file_length, std::int64_t count);
  bool ReadEntriesFrom(RecordSource& source, std::int64_t file_length, std::int64_t count);
  // The index and the arena make room for count entries (as far as a damaged count allows).
  void MakeRoomForEntries(std::int64_t count);
  // After a change made durable: the records image, and the cache, follow it.
  void FollowChange();
  // A new entry object in the arena, holding the fields of a record read.
  LIBENTRY* MakeEntry(const RecordFields& fields);
  void LoadAgain();
  // What is loaded goes; operations answer why until the file is loaded again.
  void DropLoaded(Result why);
  void Unload();
  void RetireEntries();
  // The entries, their list and index go to the retired ones; the name stays.
  void RetireEntryObjects();
  void Insert(LIBENTRY* entry);
  bool IsThisLibrary(const char* path) const;

  bool Writable() const;
  // The outermost access's lock on a fresh file: kOk, or what the operation answers.
  Result Enter(LockKind kind);
  Result TakeLock(LockKind kind);
  Result RecoverJournal(LockKind held);
  static Result JournalResult(JournalVerdict verdict);
  bool IsFresh();
  // After a change that was put back: what is loaded follows the file again.
  void ForgetChange(bool wrote);
  EntryPlace PlaceOf(const LIBENTRY* entry) const;
  // The entry at place now: the same entry when the file was not loaded again since, else the
  // entry of the same type, name (and version) at the same offset; null when there is none, or
  // when the entry was active and another program has deleted it since.
  LIBENTRY* EntryAt(const EntryPlace& place) const;

  // Writing, within a change (an exclusive Access): a failed change is put back by the change
  // itself, and what is loaded with it.
  Result WriteHeader();
  static Result WriteHeaderTo(FIO* file, const LibraryHeader& header);
  Result WriteEntryHeader(LIBENTRY* entry);
  Result FlushChanges();
  Result SeekAppend();
  bool FitsInFile(std::int64_t bytes) const;
  // Counts new_entries written behind the append position: header, then the append position.
  Result CommitAppended(s32 new_entries, std::int64_t new_append_position);

  Result AppendVersion(LIBMODULE* module, bool created, FIO& source, std::int64_t length,
                       u16 file_time, u16 file_date, void (*progress)(s32), s16 mark,
                       LIBFILE** out_version);
  // Writes the version's entry at target's position with length data bytes from source and their
  // checksum. With damaged given, source is a library's copy of the data: the checksum stored
  // behind them there is written instead of the fresh sum, and *damaged tells whether they differ.
  Result WriteVersion(LIBFILE* version, FIO* source, void (*progress)(s32), FIO* target,
                      bool* damaged = nullptr);
  // The file goes to batch when it replaces one: the caller finishes the batch.
  Result ExtractVersion(LIBFILE* version, const char* target, class ReplacementBatch& batch);
  // The result of extractions once batch has put their files in place.
  static Result Finished(ReplacementBatch& batch, Result so_far);
  void NoteDamaged(const LIBFILE& version);
  // The result of several extractions together: kWriteFailed when one failed, else kDamagedData
  // when one met damage.
  static Result WorseResult(Result so_far, Result next);
  Result AddSet(s16 type, char* name, const char* description);
  Result ChangeGroupMembership(char* member, char* group, bool add);
  Result ChangeClassMembership(char* class_name, char* member, const char* version_text, bool add);
  // Appends a copy of the entry at out's position. kOk, or kWriteFailed.
  Result CopyEntryTo(LIBENTRY* entry, FIO* out);
  // Calls visit(version, class name) for every class slot of an active version that holds the
  // class, in list order. kOk; kNotFound; kNoLibrary; kWriteFailed when a visit failed.
  Result ForEachClassMembership(char* class_name,
                                const std::function<Result(LIBFILE*, const char*)>& visit);

  LibraryHeader header_;
  std::unique_ptr<FIO> file_;
  char* name_ = nullptr;
  // Holds every entry object, its strings and arrays, and the elements of entries_.
  std::unique_ptr<EntryArena> arena_ = std::make_unique<EntryArena>();
  // The arenas of earlier loads, with their entries, until ReleaseEarlierLoads().
  std::vector<std::unique_ptr<EntryArena>> retired_arenas_;
  std::unique_ptr<LINKLIST> entries_;
  EntryIndex index_;
  Result last_status_{};
  std::int64_t append_position_ = 0;
  bool loaded_ = false;
  bool read_only_ = false;
  std::vector<DamagedVersion> damaged_;
  Result not_loaded_status_ = Result::kNoLibrary;
  std::string path_;
  std::string mode_;
  LibraryOptions options_;
  LibraryStream* stream_ = nullptr;  // owned by file_
  FileStatus known_status_;          // of the file as it was loaded or last changed here
  // The bytes of the records as the file holds them, when the records cache is on and they were
  // settled: what the cache is written from after each change.
  std::unique_ptr<RecordsImage> records_image_;
  int access_depth_ = 0;
  bool change_failed_ = false;
  bool journal_moved_aside_ = false;  // by the last recovery
  s32 generation_ = 0;
  std::vector<std::unique_ptr<LINKLIST>> retired_;  // entry lists of earlier loads
  std::function<bool()> access_guard_;
};

// Reads a version text as the engine does: leading blanks and a sign, then decimal digits up to
// the first other character; null or no digits give 0.
// has_digits, when given, tells whether any digit was read.
s32 VersionNumberOf(const char* version_text, bool* has_digits = nullptr);
