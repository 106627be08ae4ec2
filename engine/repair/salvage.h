// SalvageLibrary: writes a new library from everything in a damaged one that can still be read,
// leaving the damaged file untouched.
//
// Kept: every active version whose record reads and whose data match their checksum (with
// keep_bad_checksums, those that do not match too, their stored checksum kept so that a verify
// still names them); the groups, classes and further data items whose records read and whose
// values match their checksums (with keep_bad_checksums, those that do not too, noted as damage);
// the description likewise (else blanks); and the password when its item matches its checksum.
// A damaged password is never carried over as one: the new library gets new_password instead
// (none when null), and the loss is noted. Member records are rebuilt from the versions kept: the counts
// from the versions, the group slots from the member's own record when it survives, the class
// slots from the kept versions. Slots naming a group or class that did not survive are cleared.
// Entries keep their file order, so lookups find what they found before. Deleted entries are
// left out, as a compress leaves them.
//
// The new library is written beside its name and renamed into place once complete (an existing
// file there is replaced only then, a link itself and never what it points to), and opened again
// with LIBRARY before success is reported: it always loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/base/types.h"

struct SalvageNote {
  std::int64_t offset = 0;  // where in the damaged file
  std::string what;
};

struct SalvageReport {
  std::vector<SalvageNote> kept;
  std::vector<SalvageNote> lost;
  s32 versions_kept = 0;
  s32 versions_lost = 0;  // versions whose record read but that were not kept
  bool damaged = false;   // something was lost, or a version was kept with a bad checksum
};

// The damaged file is read twice, and kept in memory never: what is held grows with its members,
// not with its records. Read it under the library's shared lock, so that no writer changes it in
// between.
//
// kOk: the new library is written; kNotFound: the damaged file cannot be read (as LIBRARY::Open
// answers for a file it cannot read); kWriteFailed: the new library cannot be written (or would be
// the damaged file, or the damaged file changed between its two readings).
Result SalvageLibrary(const char* damaged, const char* new_path, bool keep_bad_checksums,
                      SalvageReport* report, const char* new_password = nullptr);
