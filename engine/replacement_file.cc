#include "engine/replacement_file.h"

#include <random>

#include "engine/file_system.h"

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

bool MayReplace(FileSystem& files, const char* target) {
  switch (files.Examine(target)) {
    case FileKind::kMissing:
    case FileKind::kLink:
      return true;
    case FileKind::kRegular:
      return files.Open(target, "r+b") != nullptr;  // the old open for writing would have failed
    case FileKind::kOther:
      break;
  }
  return false;
}

// Creates the temporary file beside target; null (and temporary empty) when it cannot be made.
std::unique_ptr<FileStream> CreateBeside(const char* target, const char* mode,
                                         std::string* temporary) {
  FileSystem& files = *CurrentFileSystem();
  if (target == nullptr || target[0] == '\0' || !MayReplace(files, target)) return nullptr;
  std::string name = target;
  std::size_t folder_end = name.rfind('/') + 1;  // 0 without a folder
  if (name.size() - folder_end > kMaxKeptName) name.resize(folder_end + kMaxKeptName);
  std::string exclusive = std::string(mode) + "x";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = name + ".pomrel-incomplete-" + RandomSuffix();
    if (std::unique_ptr<FileStream> stream = files.Open(candidate.c_str(), exclusive.c_str())) {
      *temporary = candidate;
      return stream;
    }
    // A name that is still free could not be created: the folder refuses it.
    if (files.Examine(candidate.c_str()) == FileKind::kMissing) break;
  }
  return nullptr;
}

}  // namespace

ReplacementFile::ReplacementFile(const char* target, const char* mode)
    : file_(target, CreateBeside(target, mode, &temporary_)), target_(target ? target : "") {}

ReplacementFile::~ReplacementFile() {
  if (committed_ || temporary_.empty()) return;
  file_.Close();
  CurrentFileSystem()->Remove(temporary_.c_str());
}

bool ReplacementFile::Commit() {
  if (!file_.IsOpen()) return false;
  bool written = file_.Close() == 1;
  committed_ = written && CurrentFileSystem()->Replace(temporary_.c_str(), target_.c_str());
  return committed_;
}
