/*
 * Runs one library session that either prints the stored limit or replaces it, with the presence
 * of count choosing both how the library is opened and which path follows.
 */
#include "pomutil/version_limit.h"

#include <cstdio>

int MaxVersionsCommand(const std::string& library_path, std::optional<s32> count,
                       const PasswordOption& password) {
  std::unique_ptr<LIBRARY> library =
      count ? OpenLibraryToChange(library_path, password) : OpenLibrary(library_path, password);
  if (library == nullptr) return kExitError;
  if (!count) {
    std::printf("%d\n", library->Header().max_active_count);
    return kExitOk;
  }
  Result status = library->SetMaxActiveCount(*count);
  switch (status) {
    case Result::kOk:
      return kExitOk;
    case Result::kTooManyVersions:
      // The upper bound is asked of the opened library and not written here as a number.
      Complain(library_path,
               "the limit must be from 1 to " + std::to_string(library->HighestMaxActiveCount()));
      return kExitError;
    default:
      Complain(library_path, WhyNotChanged(status) + "; nothing changed");
      return kExitError;
  }
}
