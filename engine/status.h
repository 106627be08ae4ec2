// Status codes returned by the library operations. 1 means success; every other value names the
// reason an operation did nothing (or stopped). The engine raises no exceptions.
#pragma once

#include "types.h"

enum : s32 {
  kStatusOk = 1,
  kStatusExists = 2,            // an active entry of that kind and name exists already
  kStatusReportNotCreated = 4,  // the report file cannot be created
  kStatusNoName = 5,            // the entry to be written has no usable name (empty or too long)
  kStatusNotFound = 6,
  kStatusNoLibrary = 7,        // no library file is open (or the file is not a library)
  kStatusTooManyVersions = 8,  // the member already has the header's maximum active count
  kStatusWriteFailed = 9,      // a write failed, or would carry a file past its s32 offsets
  kStatusNoSlotChanged = 10,   // no membership slot was changed
};
