#include "engine/storage/library_stream.h"

#include <algorithm>
#include <cstring>

LibraryStream::LibraryStream(std::unique_ptr<FileStream> file, const std::string& path, bool sync)
    : file_(std::move(file)), journal_path_(JournalPathOf(path)), sync_(sync) {}

LibraryStream::~LibraryStream() {
  if (in_change_) Abandon();
}

bool LibraryStream::PlaceFile() {
  if (file_position_ == position_) return true;
  file_position_ = file_->Seek(position_) ? position_ : -1;
  return file_position_ == position_;
}

std::size_t LibraryStream::Read(void* buffer, std::size_t count) {
  if (!PlaceFile()) return 0;
  std::size_t got = file_->Read(buffer, count);
  if (in_change_) Patch(static_cast<char*>(buffer), position_, got);
  position_ += static_cast<std::int64_t>(got);
  file_position_ = position_;
  return got;
}

std::size_t LibraryStream::ReadAt(std::int64_t position, void* buffer, std::size_t count) {
  std::size_t got = file_->ReadAt(position, buffer, count);
  file_position_ = -1;
  if (in_change_) Patch(static_cast<char*>(buffer), position, got);
  return got;
}

void LibraryStream::Patch(char* buffer, std::int64_t at, std::size_t count) const {
  std::int64_t end = at + static_cast<std::int64_t>(count);
  for (const Overwrite& overwrite : overwrites_) {
    std::int64_t from = std::max(at, overwrite.offset);
    std::int64_t to =
        std::min(end, overwrite.offset + static_cast<std::int64_t>(overwrite.bytes.size()));
    if (from < to) {
      std::memcpy(buffer + (from - at), overwrite.bytes.data() + (from - overwrite.offset),
                  static_cast<std::size_t>(to - from));
    }
  }
}

std::size_t LibraryStream::Write(const void* buffer, std::size_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t kept = 0;
  if (in_change_) {
    changed_ = true;
    if (journal_ == nullptr && !StartJournal()) {
      failed_ = true;
      return 0;
    }
    if (position_ < length_before_) {
      kept = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(count), length_before_ - position_));
      overwrites_.push_back({position_, std::string(bytes, kept)});
      position_ += static_cast<std::int64_t>(kept);
    }
    if (kept == count) return count;
  }
  if (!PlaceFile()) {
    failed_ = true;
    return kept;
  }
  std::size_t moved = file_->Write(bytes + kept, count - kept);
  position_ += static_cast<std::int64_t>(moved);
  file_position_ = position_;
  return kept + moved;
}

bool LibraryStream::Seek(std::int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

std::int64_t LibraryStream::Size() {
  std::int64_t size = file_->Size();
  file_position_ = -1;
  return size;
}

bool LibraryStream::Flush() { return file_->Flush() && !failed_; }

void LibraryStream::ClearError() {
  failed_ = false;
  file_->ClearError();
}

bool LibraryStream::Truncate(std::int64_t length) {
  file_position_ = -1;
  return file_->Truncate(length);
}

void LibraryStream::BeginChange() {
  in_change_ = true;
  changed_ = false;
  last_change_ = {};
  failed_ = false;
  overwrites_.clear();
  journal_identity_ = {};
  length_before_ = Size();
  modified_before_ = file_->Status().modified_ns;
}

// The journal's first part, durable with its name before the first byte is appended: from here on
// bytes may be appended to the library.
bool LibraryStream::StartJournal() {
  std::string head(static_cast<std::size_t>(std::min(length_before_, kJournalHeadBytes)), '\0');
  file_position_ = -1;
  if (file_->ReadAt(0, head.data(), head.size()) != head.size()) return false;
  journal_start_ = EncodeJournalStart(length_before_, head);
  journal_ = CurrentFileSystem()->Open(journal_path_.c_str(), "wbx");
  if (journal_ == nullptr) return false;
  journal_identity_ = journal_->Status().identity;
  journal_->SetPermissions(file_->Status().permissions & 0666);
  if (journal_->Write(journal_start_.data(), journal_start_.size()) == journal_start_.size() &&
      (sync_ ? journal_->Sync() : journal_->Flush()) && !journal_->HasError() &&
      (!sync_ || CurrentFileSystem()->SyncFolderOf(journal_path_.c_str()))) {
    return true;
  }
  RemoveJournal(journal_identity_);
  journal_identity_ = {};
  return false;
}

bool LibraryStream::MergeOverwrites(std::vector<JournalRegion>* regions) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (const Overwrite& overwrite : overwrites_) {
    spans.emplace_back(overwrite.offset,
                       overwrite.offset + static_cast<std::int64_t>(overwrite.bytes.size()));
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && span.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, span.second);
    } else {
      merged.push_back(span);
    }
  }
  file_position_ = -1;
  for (const auto& [from, to] : merged) {
    JournalRegion region{from, std::string(static_cast<std::size_t>(to - from), '\0'), ""};
    // Read past the stream's buffer: many small regions spread over a large file would each
    // refill a whole buffer.
    if (file_->ReadAt(from, region.before.data(), region.before.size()) != region.before.size()) {
      return false;
    }
    region.after = region.before;
    regions->push_back(std::move(region));
  }
  // Each overwrite lies within one region; in the order written, so that later bytes win.
  for (const Overwrite& overwrite : overwrites_) {
    auto region =
        std::upper_bound(regions->begin(), regions->end(), overwrite.offset,
                         [](std::int64_t at, const JournalRegion& r) { return at < r.offset; });
    --region;
    std::memcpy(region->after.data() + (overwrite.offset - region->offset), overwrite.bytes.data(),
                overwrite.bytes.size());
  }
  return true;
}

bool LibraryStream::Commit() {
  in_change_ = false;
  if (!changed_) return !failed_;
  JournalContent content;
  content.length_before = length_before_;
  std::vector<JournalRegion> regions;
  bool ok = !failed_ && file_->Flush() && !file_->HasError() && MergeOverwrites(&regions);
  std::int64_t length_after = ok ? file_->Size() : -1;
  file_position_ = -1;
  // Nothing is overwritten yet: putting back only cuts what was appended.
  if (!ok || length_after < 0) return Finish(false, content);
  content.regions = std::move(regions);
  std::string second_part = EncodeJournalRegions(journal_start_, length_after, content.regions);
  ok = journal_->Write(second_part.data(), second_part.size()) == second_part.size() &&
       (sync_ ? journal_->Sync() : journal_->Flush()) && !journal_->HasError();
  // Written past the stream's buffer, as they were read: placing a buffered stream reads the block
  // around each region.
  for (const JournalRegion& region : content.regions) {
    ok = ok && file_->WriteAt(region.offset, region.after.data(), region.after.size()) ==
                   region.after.size();
  }
  ok = ok && file_->Flush() && !file_->HasError();
  if (ok) MoveModifiedPast(modified_before_);
  if (ok && sync_) ok = file_->Sync();
  if (ok) StampPastTheLibrary();
  if (!Finish(ok, content)) return false;
  last_change_ = {true, length_before_, length_after, std::move(content.regions)};
  return true;
}

// A file system with multigrain time stamps stamps a change from its coarse clock, or from the
// latest fine stamp it gave (the library's, often): the folder's change time from the journal's
// removal would then equal the library's. A change of the journal's status after a look at it,
// made twice, takes a fine stamp the second time, later than the library's; every stamp after it,
// the removal's among them, is at least as late. So the removal stamps the folder later than the
// library's last change, which tells a reader that the library had settled (SettledBefore(),
// engine/storage/records_cache.h). On a coarse clock the two stay equal within one tick, and
// readers count the library as not settled.
void LibraryStream::StampPastTheLibrary() {
  std::uint32_t bits = journal_->Status().permissions;
  for (int i = 0; i < 2; ++i) {
    journal_->SetPermissions(bits);
    journal_->Status();
  }
}

// Another program that loaded the file before this change must see that it changed, even when
// the clock did not move on between the two.
void LibraryStream::MoveModifiedPast(std::int64_t ns) {
  if (file_->Status().modified_ns <= ns) file_->SetModified(ns + 1);
}

bool LibraryStream::Abandon() {
  in_change_ = false;
  if (!changed_) {
    failed_ = false;
    overwrites_.clear();
    return true;
  }
  JournalContent content;
  content.length_before = length_before_;
  return Finish(false, content);
}

bool LibraryStream::Finish(bool ok, const JournalContent& content) {
  overwrites_.clear();
  changed_ = false;
  failed_ = false;
  file_position_ = -1;
  FileIdentity made = journal_identity_;
  journal_identity_ = {};
  // Without a journal of its own the change wrote nothing (StartJournal comes first).
  if (!made.exists) return false;
  if (ok && RemoveJournal(made)) return true;
  file_->ClearError();
  if (RollBack(*file_, content, sync_)) RemoveJournal(made);
  return false;
}

bool LibraryStream::RemoveJournal(const FileIdentity& identity) {
  journal_.reset();
  FileSystem& files = *CurrentFileSystem();
  if (!(files.Identify(journal_path_.c_str()) == identity)) return true;  // not ours: it stays
  if (!files.Remove(journal_path_.c_str())) return false;
  return !sync_ || files.SyncFolderOf(journal_path_.c_str());
}

JournalVerdict LibraryStream::Inspect() {
  JournalContent content;
  switch (ReadJournal(journal_path_, &content)) {
    case JournalState::kAbsent:
      return JournalVerdict::kNone;
    case JournalState::kTorn:
      return JournalVerdict::kTorn;
    case JournalState::kUnreadable:
      return JournalVerdict::kUnreadable;
    case JournalState::kLink:
      return JournalVerdict::kForeign;
    case JournalState::kWhole:
      break;
  }
  file_position_ = -1;
  switch (FitOf(*file_, content)) {
    case JournalFit::kFits:
      return JournalVerdict::kHot;
    case JournalFit::kDamaged:
      return JournalVerdict::kDamaged;
    case JournalFit::kForeign:
      break;
  }
  return JournalVerdict::kForeign;
}

JournalVerdict LibraryStream::Recover() {
  moved_aside_ = false;
  JournalContent content;
  FileIdentity identity;
  switch (ReadJournal(journal_path_, &content, &identity)) {
    case JournalState::kAbsent:
      return JournalVerdict::kNone;
    case JournalState::kUnreadable:
      return JournalVerdict::kUnreadable;
    case JournalState::kLink:
      return SetAside(JournalVerdict::kForeign);
    case JournalState::kTorn:
      return RemoveJournal(identity) ? JournalVerdict::kNone : JournalVerdict::kHot;
    case JournalState::kWhole:
      break;
  }
  file_position_ = -1;
  switch (FitOf(*file_, content)) {
    case JournalFit::kFits:
      break;
    case JournalFit::kDamaged:
      return SetAside(JournalVerdict::kDamaged);
    case JournalFit::kForeign:
      return SetAside(JournalVerdict::kForeign);
  }
  file_position_ = -1;
  bool mended = RollBack(*file_, content, sync_) && RemoveJournal(identity);
  return mended ? JournalVerdict::kNone : JournalVerdict::kHot;
}

JournalVerdict LibraryStream::SetAside(JournalVerdict verdict) {
  moved_aside_ = MoveJournalAside(journal_path_, sync_);
  return verdict;
}
