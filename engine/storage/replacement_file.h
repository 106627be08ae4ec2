// ReplacementFile: an output file that takes its target's place only once it is complete.
//
// The bytes go to a new file without a name in the target's folder (FileSystem::CreateUnnamed);
// Commit() gives it the target's name when that name is free, so a target appears whole or not at
// all and nothing of it is left when anything fails, even a killed process. Where the folder makes
// no unnamed file, and when the target exists, the file is named first: a temporary name in the
// target's folder, created exclusively (so never through a link), then renamed over the target,
// which replaces a link itself, never what it points to. Until then, and whenever anything fails,
// the target stays as it was and the temporary name is removed; a process killed meanwhile leaves
// at most that file, named after the target with ".pomrel-incomplete-" and six random characters
// behind it.
//
// Refused, the target left as it was: a target that exists but is neither a regular file nor a
// link (a directory, FIFO or device, which is never opened), a regular target that cannot be
// written, and, without a word, the file kept (a link to it included). Like FIO, a file that cannot
// be made or put in place is reported as "Cannot Open File %s" with the target's name by the
// command-line build: when it is made, or, for an unnamed file, when Commit() finds the target.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/file_system.h"
#include "engine/storage/fio.h"

class ReplacementFile;

// Files that replace existing targets, put in place together: each is synced before it takes its
// target's place, so that a power cut leaves the old file or the new one under the name, never
// neither; and many files pay for one sync of the file system (syncfs) rather than one each. A file
// handed over is complete and named (its temporary name); Finish() syncs and renames. Without
// sync (the library's options), a file is renamed as soon as it is handed over.
class ReplacementBatch {
 public:
  explicit ReplacementBatch(bool sync) : sync_(sync) {}
  // Removes the temporary files not put in place.
  ~ReplacementBatch();
  ReplacementBatch(const ReplacementBatch&) = delete;
  ReplacementBatch& operator=(const ReplacementBatch&) = delete;

  // False when, without sync, the rename failed (the temporary file is then gone).
  bool Add(const std::string& temporary, const std::string& target);
  // Syncs the files handed over and renames each over its target. False when the sync or a rename
  // failed: a target whose file was not renamed stays as it was, and the temporary file goes.
  bool Finish();

 private:
  struct Pending {
    std::string temporary;
    std::string target;
  };
  // Up to this many files are synced one by one; more by one sync of their file system.
  static constexpr std::size_t kSyncedOneByOne = 4;
  bool SyncPending();
  void RemovePending();

  bool sync_;
  std::vector<Pending> pending_;
};

class ReplacementFile {
 public:
  // mode: "wb" or "wt". keep: a file that is never replaced (none unless given).
  ReplacementFile(const char* target, const char* mode, FileIdentity keep = {});
  // Removes the temporary file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // The new file, written from its start.
  FIO* File() { return &file_; }
  // Closes the file and puts it in the target's place. False when a buffered write, the naming or
  // the rename failed, or the existing target is refused; the target is then as it was and the
  // new file is gone. synced: the caller synced the file and syncs the folder afterwards; a file
  // that gets its first name here is synced once more after it, so that the disk holds the name's
  // link in the file's own record too.
  bool Commit(bool synced = false);
  // Commits like Commit(), but a file that replaces an existing target (or, where files are named
  // from the start, any file) is handed to batch, which syncs it before it takes the target's
  // place.
  bool CommitInto(ReplacementBatch& batch);

 private:
  enum class Verdict { kReplace, kRefuse, kKeep };

  Verdict Judge() const;
  std::unique_ptr<FileStream> Create(const char* mode);
  std::unique_ptr<FileStream> CreateNamed(const char* mode);
  bool CommitUnnamed(bool synced);
  bool Linked(bool synced);
  // The temporary file replaces the target, now or through the batch.
  bool PutOver();

  std::string target_;
  FileIdentity keep_;
  std::string temporary_;                // the file's name while it is not the target's
  FileStream* unnamed_ = nullptr;        // the stream file_ holds, while the file has no name
  bool kept_ = false;                    // the target is the file kept: refused without a report
  std::unique_ptr<FileStream> created_;  // made before file_, which takes it over
  FIO file_;
  bool committed_ = false;
  ReplacementBatch* batch_ = nullptr;
};
