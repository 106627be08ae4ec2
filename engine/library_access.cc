// LIBRARY: the lock around each operation, the freshness of what is loaded, and the change that
// an operation makes whole or not at all.
#include <algorithm>
#include <cstring>

#include "engine/library.h"

bool LIBRARY::Writable() const {
  return !read_only_ && mode_.find_first_of("+wa") != std::string::npos;
}

Result LIBRARY::LoadLocked() {
  if (stream_ == nullptr) return Result::kNoLibrary;
  Result status = TakeLock(LockKind::kShared);
  if (status != Result::kOk) return status;
  bool loaded = Load();
  known_status_ = stream_->Status();
  stream_->Unlock();
  return loaded ? Result::kOk : Result::kNoLibrary;
}

Result LIBRARY::TakeLock(LockKind kind) {
  if (!stream_->Lock(kind, options_.lock_wait_ms)) return Result::kInUse;
  Result status = RecoverJournal(kind);
  if (status != Result::kOk) stream_->Unlock();
  return status;
}

Result LIBRARY::JournalResult(JournalVerdict verdict) {
  switch (verdict) {
    case JournalVerdict::kNone:
    case JournalVerdict::kTorn:
      return Result::kOk;
    case JournalVerdict::kHot:
      return Result::kNeedsRecovery;
    case JournalVerdict::kUnreadable:
      return Result::kJournalUnreadable;
    case JournalVerdict::kForeign:
      return Result::kJournalNotItsOwn;
    case JournalVerdict::kDamaged:
      break;
  }
  return Result::kJournalDamaged;
}

// A journal found under a lock is hot: a writer holds the exclusive lock for as long as its
// journal exists. A reader that may mend it gives up its shared lock before it waits for the
// exclusive one, so that readers meeting one journal together never wait for each other.
Result LIBRARY::RecoverJournal(LockKind held) {
  JournalVerdict found = stream_->Inspect();
  if (found == JournalVerdict::kNone) return Result::kOk;
  if (!Writable() || found == JournalVerdict::kUnreadable) return JournalResult(found);
  if (held == LockKind::kShared) {
    stream_->Unlock();
    if (!stream_->Lock(LockKind::kExclusive, options_.lock_wait_ms)) {
      // The shared lock is held again on return, as the caller expects (giving up never waits).
      stream_->Lock(LockKind::kShared, 0);
      return Result::kInUse;
    }
  }
  Result status = JournalResult(stream_->Recover());
  journal_moved_aside_ = stream_->JournalMovedAside();
  if (held == LockKind::kShared) stream_->Lock(LockKind::kShared, 0);  // from exclusive: no wait
  return status;
}

bool LIBRARY::IsFresh() {
  if (!(stream_->Status() == known_status_)) return false;
  unsigned char stored[kLibraryHeaderSize];
  unsigned char loaded[kLibraryHeaderSize];
  header_.Encode(loaded);
  return file_->ReadAt(0, stored, kLibraryHeaderSize) == kLibraryHeaderSize &&
         std::memcmp(stored, loaded, kLibraryHeaderSize) == 0;
}

void LIBRARY::LoadAgain() {
  RetireEntries();
  ++generation_;
  loaded_ = false;
  if (!Load()) DropLoaded(Result::kNoLibrary);
  known_status_ = stream_->Status();
}

Result LIBRARY::Enter(LockKind kind) {
  if (kind == LockKind::kExclusive && !Writable()) return Result::kWriteFailed;
  if (kind == LockKind::kExclusive && stream_->Status().links > 1) return Result::kHardLinked;
  // Another file may have been put under the name (a library created or compressed over this
  // one): the work goes to the file the name stands for now.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Result status = TakeLock(kind);
    if (status != Result::kOk) return status;
    if (CurrentFileSystem()->Identify(path_.c_str()) == stream_->Status().identity) {
      if (!IsFresh()) {
        LoadAgain();
      } else if (records_image_ != nullptr &&
                 !SameState(records_image_->status(), stream_->Status())) {
        records_image_.reset();  // changed in a way the header and length do not show
      }
      if (loaded_) return Result::kOk;
      stream_->Unlock();
      return not_loaded_status_;
    }
    stream_->Unlock();
    OpenFile();
    if (stream_ == nullptr) {
      DropLoaded(Result::kNoLibrary);
      return not_loaded_status_;
    }
  }
  return Result::kInUse;
}

void LIBRARY::ForgetChange(bool wrote) {
  if (!wrote) return;
  if (stream_->Recover() == JournalVerdict::kNone) {
    LoadAgain();
    return;
  }
  DropLoaded(Result::kNeedsRecovery);
}

void LIBRARY::DropLoaded(Result why) {
  RetireEntries();
  loaded_ = false;
  not_loaded_status_ = why;
}

Result LIBRARY::InOneChange(const std::function<Result()>& body) {
  Access access(this, LockKind::kExclusive);
  if (access.status() != Result::kOk) return access.status();
  return access.Finish(body());
}

Result LIBRARY::WhileShared(const std::function<void()>& body) {
  if (stream_ == nullptr) OpenFile();  // a library that did not load gave its file up
  if (stream_ == nullptr) return Result::kNoLibrary;
  Result status = TakeLock(LockKind::kShared);
  if (status != Result::kOk) return status;
  body();
  stream_->Unlock();
  return Result::kOk;
}

std::string LIBRARY::JournalPath() const {
  return stream_ != nullptr ? stream_->JournalPath() : JournalPathOf(path_);
}

bool LIBRARY::JournalMovedAside() const { return journal_moved_aside_; }

std::string LIBRARY::RecoveryText(Result result, const std::string& name) const {
  std::string fate = journal_moved_aside_ ? "moved aside" : "left in place";
  switch (result) {
    case Result::kNeedsRecovery:
      return name + " needs recovery by a program that can write it";
    case Result::kJournalUnreadable:
      return name + " needs recovery by a program that can read " + JournalPath();
    case Result::kJournalNotItsOwn:
      return JournalPath() + " does not belong to this library: " + fate + ", nothing changed";
    case Result::kJournalDamaged:
      return JournalPath() + " is damaged and cannot put the library back exactly: " + fate +
             ", nothing changed";
    case Result::kHardLinked:
      return name +
             " has other names (hard links): a change stopped halfway through one would go "
             "unseen through another, so it is only read - nothing changed";
    default:
      return "";
  }
}

Result LIBRARY::Refresh() {
  Access access(this, LockKind::kShared);
  return access.status();
}

LIBRARY::Access::Access(LIBRARY* library, LockKind kind)
    : library_(library), kind_(kind), outermost_(library->access_depth_ == 0) {
  if (!library_->loaded_) {
    status_ = library_->not_loaded_status_;
    return;
  }
  if (outermost_) {
    status_ = library_->Enter(kind);
    if (status_ != Result::kOk) return;
    library_->change_failed_ = false;
    if (library_->access_guard_ && !library_->access_guard_()) {
      library_->stream_->Unlock();
      status_ = Result::kNoLibrary;
      return;
    }
    if (kind == LockKind::kExclusive) library_->stream_->BeginChange();
  }
  ++library_->access_depth_;
}

LIBRARY::Access::~Access() {
  if (status_ != Result::kOk) return;
  --library_->access_depth_;
  if (!outermost_) return;
  if (kind_ == LockKind::kExclusive && !finished_) {
    bool wrote = library_->stream_->Changed();
    library_->stream_->Abandon();
    library_->ForgetChange(wrote);
  }
  library_->stream_->Unlock();
}

Result LIBRARY::Access::Finish(Result status) {
  finished_ = true;
  if (!outermost_) {
    if (status == Result::kWriteFailed) library_->change_failed_ = true;
    return status;
  }
  if (kind_ != LockKind::kExclusive) return status;
  LibraryStream& stream = *library_->stream_;
  bool wrote = stream.Changed();
  if (status == Result::kOk && !library_->change_failed_) {
    if (stream.Commit()) {
      library_->FollowChange();
      library_->known_status_ = stream.Status();
      return Result::kOk;
    }
    status = Result::kWriteFailed;
  } else {
    stream.Abandon();
    // A write within the change failed, though the operation went on: the change is put back.
    if (status == Result::kOk) status = Result::kWriteFailed;
  }
  library_->ForgetChange(wrote);
  return status;
}

LIBRARY::EntryPlace LIBRARY::PlaceOf(const LIBENTRY* entry) const {
  EntryPlace place;
  if (entry == nullptr) return place;
  place.entry = const_cast<LIBENTRY*>(entry);
  place.generation = generation_;
  place.type = entry->Type();
  place.offset = entry->Offset();
  place.name = EntryName(entry);
  place.active = entry->IsActive();
  if (entry->Type() == kTypeFile) place.version = static_cast<const LIBFILE*>(entry)->Version();
  return place;
}

LIBENTRY* LIBRARY::EntryAt(const EntryPlace& place) const {
  if (place.entry == nullptr || place.generation == generation_) return place.entry;
  // The entries stand in file order: the first at or behind the place's offset, by halving.
  EntryIndex::EntryView all = index_.All();
  std::size_t low = 0;
  for (std::size_t high = all.size(); low < high;) {
    std::size_t middle = low + (high - low) / 2;
    if (all[middle]->Offset() < place.offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == all.size() || all[low]->Offset() != place.offset) return nullptr;
  LIBENTRY* entry = all[low];
  if (entry->Type() != place.type || place.name != EntryName(entry)) return nullptr;
  if (place.active && !entry->IsActive()) return nullptr;
  if (entry->Type() == kTypeFile && static_cast<LIBFILE*>(entry)->Version() != place.version) {
    return nullptr;
  }
  return entry;
}
