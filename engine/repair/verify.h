// VerifyLibrary: checks a whole library file without changing it: the header, every record's
// bounds and fields, every checksum the format keeps up to date (version data and data items),
// the member records against their versions, the header's counts against the entries, and group
// and class numbers against their records. Works on a read-only file.
//
// Each fault is named once: where a record cannot be read at all, the checks that would only
// repeat it (the counts of the header and of the member records) are left out.
//
// Group and class checksums are not compared: the format rewrites a description in place and
// leaves the checksum as it was, so a mismatch there is no damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VerifyProblem {
  std::int64_t offset = 0;  // where in the file
  std::string entry;        // which entry ("header", "entry 3, version 2 of MAIN.C", ...)
  std::string what;         // what is wrong
};

struct VerifyReport {
  bool opened = false;  // false: the file could not be read at all
  std::int64_t entries_checked = 0;
  std::vector<VerifyProblem> problems;

  bool Sound() const { return opened && problems.empty(); }
};

struct LibraryScan;
// Checks the file at path as it is scanned, keeping per entry only what a later check needs, so
// that memory stays small per entry. scan, when given, receives what the scan read (its header,
// gaps and data items; no entries).
VerifyReport VerifyLibrary(const char* path, LibraryScan* scan = nullptr);
