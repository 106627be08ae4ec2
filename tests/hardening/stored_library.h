// A reader of library files written for the tests alone, from the file layout and not from the
// engine's code, so that a fault in the engine's reader cannot hide a fault in its writers.
//
// ReadStoredLibrary() walks the file as the header counts it and checks what every library must
// keep: the signature, the header length, each entry at the offset it names, statuses 1 or 2,
// header counts equal to the entries' statuses, and each member record's active count equal to its
// active versions with no version above its last version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"

struct StoredEntry {
  int type = 0;
  int status = 0;
  std::int64_t offset = 0;
  std::string bytes;              // the whole record as stored
  std::string name;               // member name of a version; name of the other records
  std::int32_t version = 0;       // versions
  std::int32_t last_version = 0;  // member records
  std::int32_t active_count = 0;  // member records
};

struct StoredLibrary {
  bool consistent = false;
  std::string problem;  // why it is not consistent
  std::int32_t active_entries = 0;
  std::int32_t deleted_entries = 0;
  std::vector<StoredEntry> entries;  // in file order
};

StoredLibrary ReadStoredLibrary(const std::string& path);
