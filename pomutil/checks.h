// `pomutil verify` and `pomutil salvage`: the whole-file check and the rescue of what still reads.
// Both work on damaged files, which LIBRARY does not load, so the password of such a file is the
// one its surviving "DATE" item holds.
#pragma once

#include <string>

#include "pomutil/open_library.h"

int VerifyCommand(const std::string& path, const PasswordOption& password);

struct SalvageOptions {
  std::string damaged, new_library;
  bool keep_bad_checksums = false;
  bool force = false;  // replace an existing new library
};
int SalvageCommand(const SalvageOptions& options, const PasswordOption& password);
