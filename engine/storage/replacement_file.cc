#include "engine/storage/replacement_file.h"

#include <random>

#include "engine/base/front_end.h"

namespace {

constexpr std::size_t kMaxKeptName = 200;  // of the target's name in the temporary file's name
constexpr int kNameAttempts = 64;

std::string RandomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kLetters[pick(generator)];
  return suffix;
}

// Offers make temporary names beside target until it takes one (kLinked) or fails (kFailed);
// kNameTaken asks for another. True, with the name in *temporary, when one was taken.
template <class Make>
bool TakeTemporaryName(const std::string& target, Make make, std::string* temporary) {
  std::string name = target;
  std::size_t folder_end = name.rfind('/') + 1;  // 0 without a folder
  if (name.size() - folder_end > kMaxKeptName) name.resize(folder_end + kMaxKeptName);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = name + ".pomrel-incomplete-" + RandomSuffix();
    switch (make(candidate.c_str())) {
      case LinkResult::kLinked:
        *temporary = candidate;
        return true;
      case LinkResult::kNameTaken:
        break;
      case LinkResult::kFailed:
        return false;
    }
  }
  return false;
}

}  // namespace

ReplacementFile::ReplacementFile(const char* target, const char* mode, FileIdentity keep)
    : target_(target ? target : ""),
      keep_(keep),
      created_(Create(mode)),
      file_(kept_ ? "" : target_.c_str(), std::move(created_)) {}

ReplacementFile::~ReplacementFile() {
  if (committed_) return;
  file_.Close();  // an unnamed file goes with it
  if (!temporary_.empty()) CurrentFileSystem()->Remove(temporary_.c_str());
}

ReplacementFile::Verdict ReplacementFile::Judge() const {
  FileSystem& files = *CurrentFileSystem();
  FileKind kind = files.Examine(target_.c_str());
  if (kind == FileKind::kMissing) return Verdict::kReplace;
  if (kind == FileKind::kOther) return Verdict::kRefuse;
  if (keep_.exists && files.Identify(target_.c_str()) == keep_) return Verdict::kKeep;
  // The old open for writing failed on a regular file that cannot be written.
  if (kind == FileKind::kRegular && files.Open(target_.c_str(), "r+b") == nullptr) {
    return Verdict::kRefuse;
  }
  return Verdict::kReplace;
}

std::unique_ptr<FileStream> ReplacementFile::Create(const char* mode) {
  if (target_.empty()) return nullptr;
  if (std::unique_ptr<FileStream> stream =
          CurrentFileSystem()->CreateUnnamed(target_.c_str(), mode)) {
    unnamed_ = stream.get();
    return stream;
  }
  return CreateNamed(mode);
}

std::unique_ptr<FileStream> ReplacementFile::CreateNamed(const char* mode) {
  switch (Judge()) {
    case Verdict::kReplace:
      break;
    case Verdict::kKeep:
      kept_ = true;
      return nullptr;
    case Verdict::kRefuse:
      return nullptr;
  }
  FileSystem& files = *CurrentFileSystem();
  std::string exclusive = std::string(mode) + "x";
  std::unique_ptr<FileStream> stream;
  auto open = [&](const char* candidate) {
    stream = files.Open(candidate, exclusive.c_str());
    if (stream != nullptr) return LinkResult::kLinked;
    // A name that is still free could not be created: the folder refuses it.
    return files.Examine(candidate) == FileKind::kMissing ? LinkResult::kFailed
                                                          : LinkResult::kNameTaken;
  };
  TakeTemporaryName(target_, open, &temporary_);
  return stream;
}

bool ReplacementFile::Commit(bool synced) {
  if (!file_.IsOpen()) return false;
  if (unnamed_ != nullptr) {
    committed_ = CommitUnnamed(synced);
  } else {
    committed_ = file_.Close() && PutOver();
  }
  return committed_;
}

bool ReplacementFile::CommitInto(ReplacementBatch& batch) {
  batch_ = &batch;
  bool committed = Commit();
  batch_ = nullptr;
  return committed;
}

bool ReplacementFile::PutOver() {
  if (batch_ != nullptr) return batch_->Add(temporary_, target_);
  return CurrentFileSystem()->Replace(temporary_.c_str(), target_.c_str());
}

// The file takes the target's name while that is free. Otherwise, unless the target is refused,
// it takes a temporary name and replaces the target from there, as a named file does.
bool ReplacementFile::CommitUnnamed(bool synced) {
  FileSystem& files = *CurrentFileSystem();
  if (!file_.Flush()) return false;
  switch (unnamed_->Link(target_.c_str())) {
    case LinkResult::kLinked:
      if (Linked(synced)) return true;
      files.Remove(target_.c_str());  // the name made a moment ago, on bytes that did not all land
      return false;
    case LinkResult::kFailed:
      return false;
    case LinkResult::kNameTaken:
      break;
  }
  switch (Judge()) {
    case Verdict::kReplace:
      break;
    case Verdict::kRefuse:
      ReportFileNotOpened(file_.Path());
      return false;
    case Verdict::kKeep:
      return false;
  }
  auto link = [this](const char* candidate) { return unnamed_->Link(candidate); };
  if (!TakeTemporaryName(target_, link, &temporary_)) return false;
  return Linked(synced) && PutOver();
}

// Closes the file that has just got its first name, synced once more when asked. False when the
// bytes or the name may not have reached the disk.
bool ReplacementFile::Linked(bool synced) {
  bool durable = !synced || file_.Sync();
  return file_.Close() && durable;
}

ReplacementBatch::~ReplacementBatch() { RemovePending(); }

bool ReplacementBatch::Add(const std::string& temporary, const std::string& target) {
  if (sync_) {
    pending_.push_back({temporary, target});
    return true;
  }
  FileSystem& files = *CurrentFileSystem();
  if (files.Replace(temporary.c_str(), target.c_str())) return true;
  files.Remove(temporary.c_str());
  return false;
}

bool ReplacementBatch::Finish() {
  FileSystem& files = *CurrentFileSystem();
  bool ok = SyncPending();
  for (const Pending& file : pending_) {
    if (!ok || !files.Replace(file.temporary.c_str(), file.target.c_str())) {
      ok = false;
      files.Remove(file.temporary.c_str());
    }
  }
  pending_.clear();
  return ok;
}

bool ReplacementBatch::SyncPending() {
  if (pending_.empty()) return true;
  FileSystem& files = *CurrentFileSystem();
  if (pending_.size() > kSyncedOneByOne) return files.SyncFileSystemOf(pending_[0].target.c_str());
  for (const Pending& file : pending_) {
    std::unique_ptr<FileStream> stream = files.Open(file.temporary.c_str(), "rb");
    if (stream == nullptr || !stream->Sync()) return false;
  }
  return true;
}

void ReplacementBatch::RemovePending() {
  for (const Pending& file : pending_) CurrentFileSystem()->Remove(file.temporary.c_str());
  pending_.clear();
}
