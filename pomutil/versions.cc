#include "pomutil/versions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "pomutil/unified_diff.h"

namespace {

std::string Which(const LIBFILE& version) {
  return "version " + std::to_string(version.Version()) + " of " + Shown(version.Name());
}

// Hands the version's bytes to take as the engine reads them, and checks them against their
// checksum. False (after a message naming the file) when they cannot be read or do not match it;
// take has then had whatever was read.
bool CheckVersionBytes(LIBRARY& library, const std::string& path, const LIBFILE& version,
                       const std::function<void(const char* bytes, s32 count)>& take) {
  std::int64_t handed = 0;
  Result read = library.ReadVersionData(version, [&](const char* bytes, s32 count) {
    handed += count;
    take(bytes, count);
  });
  if (read == Result::kOk) return true;
  if (read == Result::kDamagedData && handed == version.Length()) {
    Complain(path, Which(version) + " does not match its checksum: the stored data are damaged");
  } else {
    Complain(path, Which(version) + " cannot be read");
  }
  return false;
}

// Writes the version's bytes to standard output a block at a time, each block read under a lock
// of its own, so that a slow reader of the output never keeps writers from the library. False
// when they cannot all be read (what was read is written).
bool WriteVersionBytes(LIBRARY& library, const LIBFILE& version) {
  std::vector<char> block(std::size_t{1} << 16);
  for (std::int64_t offset = 0; offset < version.Length();) {
    s32 got = 0;
    Result read = library.ReadVersionPart(version, offset, block.data(),
                                          static_cast<s32>(block.size()), &got);
    std::fwrite(block.data(), 1, static_cast<std::size_t>(got), stdout);
    offset += got;
    if (read != Result::kOk || got == 0) return false;
  }
  return true;
}

}  // namespace

bool ReadVersionBytes(LIBRARY& library, const std::string& path, const LIBFILE& version,
                      std::string* data) {
  data->clear();
  data->reserve(static_cast<std::size_t>(version.Length()));
  return CheckVersionBytes(library, path, version, [data](const char* bytes, s32 count) {
    data->append(bytes, static_cast<std::size_t>(count));
  });
}

int CatCommand(const CatOptions& options, const PasswordOption& password) {
  std::unique_ptr<LIBRARY> library = OpenLibrary(options.library, password);
  if (library == nullptr) return kExitError;
  LIBFILE* version = FindVersion(*library, options.library, options.member, options.version);
  if (version == nullptr) return kExitError;
  // Memory stays flat whatever the version's size: a first pass checks the checksum, so that
  // damage is known (and said) before the first byte goes out; then the bytes are written, the
  // damaged ones too, since they may be all the user has.
  bool sound = CheckVersionBytes(*library, options.library, *version, [](const char*, s32) {});
  bool written = WriteVersionBytes(*library, *version);
  if (sound && !written) Complain(options.library, Which(*version) + " cannot be read now");
  return sound && written ? kExitOk : kExitProblem;
}

namespace {

// The newest active version of the member numbered below number; null when there is none.
LIBFILE* VersionBefore(LIBRARY& library, const LIBFILE& version) {
  LIBFILE* before = nullptr;
  library.ForEachActive(kTypeFile, [&](LIBENTRY* entry) {
    auto* other = static_cast<LIBFILE*>(entry);
    if (std::string(other->Name()) != version.Name() || other->Version() >= version.Version()) {
      return;
    }
    if (before == nullptr || other->Version() > before->Version()) before = other;
  });
  return before;
}

std::string Label(const LIBFILE& version) {
  return Shown(std::string(version.Name()) + " version " + std::to_string(version.Version()));
}

// The whole file; false after a message with the reason when it cannot be read.
bool ReadDiskFile(const std::string& path, std::string* data) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    Complain(path, std::string("cannot be read: ") + std::strerror(errno));
    return false;
  }
  char block[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) data->append(block, got);
  int error = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (error != 0) Complain(path, std::string("cannot be read: ") + std::strerror(error));
  return error == 0;
}

}  // namespace

int DiffCommand(const DiffOptions& options, const PasswordOption& password) {
  const std::string& path = options.library;
  std::unique_ptr<LIBRARY> library = OpenLibrary(path, password);
  if (library == nullptr) return kExitError;
  LIBFILE* version = FindVersion(*library, path, options.member, options.version);
  if (version == nullptr) return kExitError;

  std::string old_label = Label(*version), new_label, old_text, new_text;
  bool sound = true;
  if (options.file) {
    new_label = Shown(*options.file);
    if (!ReadDiskFile(*options.file, &new_text)) return kExitError;
    sound = ReadVersionBytes(*library, path, *version, &old_text);
  } else {
    LIBFILE* other = options.to ? FindVersion(*library, path, options.member, *options.to)
                                : VersionBefore(*library, *version);
    if (other == nullptr) {
      if (!options.to) {
        Complain(path, "no version of " + std::string(version->Name()) + " before " +
                           std::to_string(version->Version()) + ": give --to or --file");
      }
      return kExitError;
    }
    // Without --to the version is compared with its predecessor, the old side.
    LIBFILE* old_version = options.to ? version : other;
    LIBFILE* new_version = options.to ? other : version;
    old_label = Label(*old_version);
    new_label = Label(*new_version);
    sound = ReadVersionBytes(*library, path, *old_version, &old_text);
    sound = ReadVersionBytes(*library, path, *new_version, &new_text) && sound;
  }
  std::string out;
  bool differ = UnifiedDiff(old_label, old_text, new_label, new_text, &out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Damage found on the way is a problem too, also between equal texts.
  return differ || !sound ? kExitProblem : kExitOk;
}
