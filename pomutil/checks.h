// `pomutil verify` and `pomutil salvage`: the whole-file check and the rescue of what still reads.
// Both work on damaged files, which LIBRARY does not load, so the password of such a file is the
// one its surviving "DATE" item holds. A "DATE" item that does not match its checksum holds no
// password to trust: verify and salvage then ask for none and report the damage, and salvage gives
// the new library the password given with --password or POMREL_PASSWORD, or none.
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
