#include "engine/storage/library_stream.h"

#include <algorithm>
#include <cstring>

LibraryStream::LibraryStream(std::unique_ptr<FileStream> file, std::string path, bool sync)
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
  failed_ = false;
  overwrites_.clear();
  length_before_ = Size();
  modified_before_ = file_->Status().modified_ns;
}

// The journal's first part: from here on bytes may be appended to the library.
bool LibraryStream::StartJournal() {
  journal_start_ = EncodeJournalStart(length_before_);
  journal_ = CurrentFileSystem()->Open(journal_path_.c_str(), "wbx");
  if (journal_ == nullptr) return false;
  if (journal_->Write(journal_start_.data(), journal_start_.size()) == journal_start_.size() &&
      journal_->Flush() && !journal_->HasError()) {
    return true;
  }
  RemoveJournal();
  return false;
}

bool LibraryStream::Commit() {
  in_change_ = false;
  if (!changed_) return !failed_;
  JournalContent content;
  content.length_before = length_before_;
  bool ok = !failed_ && file_->Flush() && !file_->HasError();
  std::vector<JournalRegion> regions;
  for (const Overwrite& overwrite : overwrites_) {
    JournalRegion region{overwrite.offset, std::string(overwrite.bytes.size(), '\0')};
    ok = ok && file_->Seek(region.offset) &&
         file_->Read(region.bytes.data(), region.bytes.size()) == region.bytes.size();
    regions.push_back(std::move(region));
  }
  file_position_ = -1;
  // Nothing is overwritten yet: putting back only cuts what was appended.
  if (!ok) return Finish(false, content);
  content.regions = std::move(regions);
  std::string second_part = EncodeJournalRegions(journal_start_, content.regions);
  ok = journal_->Write(second_part.data(), second_part.size()) == second_part.size() &&
       (sync_ ? journal_->Sync() : journal_->Flush()) && !journal_->HasError();
  if (ok && sync_) ok = CurrentFileSystem()->SyncFolderOf(journal_path_.c_str());
  for (const Overwrite& overwrite : overwrites_) {
    ok = ok && file_->Seek(overwrite.offset) &&
         file_->Write(overwrite.bytes.data(), overwrite.bytes.size()) == overwrite.bytes.size();
  }
  ok = ok && file_->Flush() && !file_->HasError();
  if (ok) MoveModifiedPast(modified_before_);
  if (ok && sync_) ok = file_->Sync();
  return Finish(ok, content);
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
  if (ok && RemoveJournal()) return true;
  journal_.reset();
  file_->ClearError();
  if (RollBack(*file_, content, sync_)) RemoveJournal();
  return false;
}

bool LibraryStream::RemoveJournal() {
  journal_.reset();
  if (!CurrentFileSystem()->Remove(journal_path_.c_str())) return false;
  return !sync_ || CurrentFileSystem()->SyncFolderOf(journal_path_.c_str());
}

bool LibraryStream::Recover() {
  JournalContent content;
  switch (ReadJournal(journal_path_, &content)) {
    case JournalState::kAbsent:
      return true;
    case JournalState::kTorn:
      return RemoveJournal();
    case JournalState::kWhole:
      break;
  }
  file_position_ = -1;
  return RollBack(*file_, content, sync_) && RemoveJournal();
}
