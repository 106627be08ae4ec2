#include "pomutil/versions.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "pomutil/unified_diff.h"

bool ReadVersionBytes(LIBRARY& library, const std::string& path, const LIBFILE& version,
                      std::string* data) {
  data->clear();
  data->reserve(static_cast<std::size_t>(version.Length()));
  Result read = library.ReadVersionData(version, [data](const char* bytes, s32 count) {
    data->append(bytes, static_cast<std::size_t>(count));
  });
  std::string which = "version " + std::to_string(version.Version()) + " of " + version.Name();
  bool whole = data->size() == static_cast<std::size_t>(version.Length());
  if (read == Result::kOk) return true;
  if (read == Result::kDamagedData && whole) {
    Complain(path, which + " does not match its checksum: the stored data are damaged");
  } else {
    Complain(path, which + " cannot be read");
  }
  return false;
}

int CatCommand(const CatOptions& options, const PasswordOption& password) {
  std::unique_ptr<LIBRARY> library = OpenLibrary(options.library, password);
  if (library == nullptr) return kExitError;
  LIBFILE* version = FindVersion(*library, options.library, options.member, options.version);
  if (version == nullptr) return kExitError;
  std::string data;
  bool sound = ReadVersionBytes(*library, options.library, *version, &data);
  // Damaged bytes are still written: they may be all the user has.
  std::fwrite(data.data(), 1, data.size(), stdout);
  if (std::fflush(stdout) != 0) {
    Complain(options.library, "standard output cannot be written");
    return kExitError;
  }
  return sound ? kExitOk : kExitProblem;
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
  return std::string(version.Name()) + " version " + std::to_string(version.Version());
}

bool ReadDiskFile(const std::string& path, std::string* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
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
    new_label = *options.file;
    if (!ReadDiskFile(*options.file, &new_text)) {
      Complain(*options.file, "cannot be read");
      return kExitError;
    }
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
