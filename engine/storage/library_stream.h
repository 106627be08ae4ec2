// LibraryStream: the stream of an open library file, through which a change is made whole or not
// at all, and made durable before it is reported.
//
// Outside a change it passes everything to the file. Within one (BeginChange to Commit or
// Abandon), bytes written over what the file held when the change began are kept here, and reads
// see them, until Commit has journaled the bytes they replace; bytes written behind that length go
// to the file at once, once a journal beside it records the length. Commit then: journal synced
// (and its folder), overwrites applied, library synced, journal removed (and its folder synced).
// A crash at any point leaves a journal from which the next writer puts the file back; Abandon
// puts it back at once. A stream made without syncs skips them; nothing else changes.
//
// The stream also carries the lock and the file status the LIBRARY checks; the caller holds the
// exclusive lock for the whole change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/file_system.h"
#include "engine/storage/journal.h"

class LibraryStream : public FileStream {
 public:
  // sync: whether a change, its journal and their folder are synced (LibraryOptions::sync).
  LibraryStream(std::unique_ptr<FileStream> file, std::string path, bool sync);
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

  const std::string& JournalPath() const { return journal_path_; }

  void BeginChange();
  // Whether the change wrote (or tried to write) anything.
  bool Changed() const { return changed_; }
  // True when the change is durable, or nothing was written.
  bool Commit();
  // Puts the file back as it was when the change began. False when that failed: the journal then
  // stays, for the next writer to roll back.
  bool Abandon();
  // With the exclusive lock held: rolls a hot journal back and removes it; a torn one is removed.
  // True when no journal is left.
  bool Recover();

 private:
  struct Overwrite {
    std::int64_t offset;
    std::string bytes;
  };
  bool StartJournal();
  bool PlaceFile();  // the file's position at position_
  bool Finish(bool ok, const JournalContent& content);
  bool RemoveJournal();
  void Patch(char* buffer, std::int64_t at, std::size_t count) const;
  void MoveModifiedPast(std::int64_t ns);

  std::unique_ptr<FileStream> file_;
  std::string journal_path_;
  bool sync_;
  std::unique_ptr<FileStream> journal_;
  std::string journal_start_;
  bool in_change_ = false;
  bool changed_ = false;
  bool failed_ = false;
  std::int64_t length_before_ = 0;
  std::int64_t modified_before_ = 0;
  std::vector<Overwrite> overwrites_;
  std::int64_t position_ = 0;
  std::int64_t file_position_ = -1;  // the file stream's own position; -1 when not known
};
