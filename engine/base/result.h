// Result, what every library operation answers. kOk means success; every other value names the
// reason an operation did nothing (or stopped). The engine raises no exceptions.
//
// The values are the numbers the programs show ("System error number 9", "Status code = [9]"), so
// they never change; ResultCode() gives that number, and a result compares equal to it.
#pragma once

#include <iosfwd>

#include "engine/base/types.h"

enum class Result : s32 {
  kOk = 1,
  kExists = 2,            // an active entry of that kind and name exists already
  kReportNotCreated = 4,  // the report file cannot be created
  kNoName = 5,            // the entry to be written has no usable name (empty or too long)
  kNotFound = 6,
  kNoLibrary = 7,        // no library file is open (or the file is not a library)
  kTooManyVersions = 8,  // the member already has the header's maximum active count
  kWriteFailed = 9,      // a write failed, or would carry a file past its s32 offsets
  kNoSlotChanged = 10,   // no membership slot was changed
  // Version data were copied in full, but they do not sum to the checksum stored behind them.
  kDamagedData = 11,
  kInUse = 12,          // another program kept the library locked for too long
  kNeedsRecovery = 13,  // a change stopped halfway; only a program that can write it mends it
  // A journal stands beside the library that this program cannot read: only one that can mends it.
  kJournalUnreadable = 14,
  // The journal beside the library was not written for it as it stands (a backup put back, a
  // journal of another library): it was moved aside, or left where it stands, and not applied.
  kJournalNotItsOwn = 15,
  // The journal is damaged and cannot put the library back exactly: it was not applied.
  kJournalDamaged = 16,
  // The library file has more than one name (hard links): changes are refused, since a journal
  // beside one name is never found through another. Reading works.
  kHardLinked = 17,
};

// The number the programs show for a result.
constexpr s32 ResultCode(Result result) { return static_cast<s32>(result); }
// A result is compared with its name, never with its number: a 9 is easily read as another
// failure, and the name says which one it is.
bool operator==(Result result, s32 code) = delete;

// Writes the result's number (for test reports).
std::ostream& operator<<(std::ostream& out, Result result);
