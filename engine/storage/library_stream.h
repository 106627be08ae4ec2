// LibraryStream: the stream of an open library file, through which a change is made whole or not
// at all, and made durable before it is reported.
//
// Outside a change it passes everything to the file. Within one (BeginChange to Commit or
// Abandon), bytes written over what the file held when the change began are kept here, and reads
// see them, until Commit has journaled the bytes they replace; bytes written behind that length go
// to the file at once, once a journal beside it records the length and head, synced with its
// folder (so that no appended byte reaches the disk before the journal's name does). Commit then:
// the overwrites merged into disjoint regions, journaled and synced, applied, library synced,
// journal removed (and its folder synced). A crash at any point leaves a journal from which the
// next writer puts the file back; Abandon puts it back at once. A stream made without syncs skips
// them; nothing else changes.
//
// The journal is made with the library's permission bits (less execute), so that whoever may
// write the library may read it. A journal is removed only when the name still stands for the
// file this stream made or read, never another program's under the same name.
//
// The stream also carries the lock and the file status the LIBRARY checks; the caller holds the
// exclusive lock for the whole change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/file_system.h"
#include "engine/storage/journal.h"

// What stands beside a library under its journal's name.
enum class JournalVerdict {
  kNone,        // no journal
  kTorn,        // a journal torn before its change touched the library: a writer removes it
  kHot,         // a journal of this library that waits to be rolled back
  kUnreadable,  // a journal this program cannot read
  kForeign,     // a journal that does not belong to the library as it stands
  kDamaged,     // a journal of this library that cannot put it back exactly
};

class LibraryStream : public FileStream {
 public:
  // sync: whether a change, its journal and their folder are synced (LibraryOptions::sync).
  LibraryStream(std::unique_ptr<FileStream> file, const std::string& path, bool sync);
  ~LibraryStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  bool Seek(std::int64_t position) override;
  // Leaves the position as it was.
  std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) override;
  std::int64_t Tell() override { return position_; }
  std::int64_t Size() override;
  bool Flush() override;
  bool HasError() override { return failed_ || file_->HasError(); }
  void ClearError() override;
  bool Close() override { return file_->Close(); }
  bool Sync() override { return file_->Sync(); }
  void WriteBehind() override { file_->WriteBehind(); }
  bool Truncate(std::int64_t length) override;
  bool Lock(LockKind kind, int wait_ms) override { return file_->Lock(kind, wait_ms); }
  void Unlock() override { file_->Unlock(); }
  FileStatus Status() override { return file_->Status(); }
  bool SetModified(std::int64_t ns) override { return file_->SetModified(ns); }
  bool SetPermissions(std::uint32_t bits) override { return file_->SetPermissions(bits); }

  const std::string& JournalPath() const { return journal_path_; }

  // What the last change that Commit() made durable wrote: nothing (wrote false), or the length
  // before and after it (what lies between was appended) and each region of the file it
  // overwrote, with the bytes the file holds there now.
  struct CommittedChange {
    bool wrote = false;
    std::int64_t length_before = 0;
    std::int64_t length_after = 0;
    std::vector<JournalRegion> regions;
  };

  void BeginChange();
  // Whether the change wrote (or tried to write) anything.
  bool Changed() const { return changed_; }
  // True when the change is durable, or nothing was written.
  bool Commit();
  // Valid from a Commit() that answered true until the next BeginChange().
  const CommittedChange& LastChange() const { return last_change_; }
  // Puts the file back as it was when the change began. False when that failed: the journal then
  // stays, for the next writer to roll back.
  bool Abandon();
  // What stands under the journal's name, changing nothing.
  JournalVerdict Inspect();
  // With the exclusive lock held: rolls a hot journal back and removes it, removes a torn one, and
  // moves one that is foreign or damaged aside, to NAME-journal.aside (or .aside-2, ...), leaving
  // the library as it is. kNone when no journal is left in the library's way; otherwise what
  // stands there, or stood there when it was moved aside (JournalMovedAside()).
  JournalVerdict Recover();
  bool JournalMovedAside() const { return moved_aside_; }

 private:
  struct Overwrite {
    std::int64_t offset;
    std::string bytes;
  };
  bool StartJournal();
  bool PlaceFile();  // the file's position at position_
  // The overwrites as disjoint regions: the file's bytes there now, and as the change leaves them.
  bool MergeOverwrites(std::vector<JournalRegion>* regions);
  bool Finish(bool ok, const JournalContent& content);
  // Removes the journal when its name still stands for the file of that identity.
  bool RemoveJournal(const FileIdentity& identity);
  JournalVerdict SetAside(JournalVerdict verdict);
  void Patch(char* buffer, std::int64_t at, std::size_t count) const;
  void MoveModifiedPast(std::int64_t ns);
  void StampPastTheLibrary();

  std::unique_ptr<FileStream> file_;
  std::string journal_path_;
  bool sync_;
  std::unique_ptr<FileStream> journal_;
  std::string journal_start_;
  FileIdentity journal_identity_;  // of the journal this change made
  bool moved_aside_ = false;
  bool in_change_ = false;
  bool changed_ = false;
  bool failed_ = false;
  std::int64_t length_before_ = 0;
  std::int64_t modified_before_ = 0;
  std::vector<Overwrite> overwrites_;
  CommittedChange last_change_;
  std::int64_t position_ = 0;
  std::int64_t file_position_ = -1;  // the file stream's own position; -1 when not known
};
