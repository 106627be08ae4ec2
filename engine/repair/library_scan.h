// ScanLibrary: reads a library file record by record without trusting any of it, for the checks
// of VerifyLibrary and the rescue of SalvageLibrary. Unlike LIBRARY's loading, which refuses a
// file at its first fault, the scan goes on: a record that cannot be read is noted and the scan
// resumes at the next place that holds a whole, plausible entry (an entry header whose offset
// field holds its own position, with a known type and status, whose record reads in full).
//
// The file is only read, through its own read-only stream; the scan never writes anything.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/record/libentry.h"
#include "engine/record/libfile.h"
#include "engine/record/library_header.h"
#include "engine/record/record_codec.h"
#include "engine/storage/fio.h"

// One record as the file holds it, read with Strictness::kTolerant.
struct ScannedEntry : RecordFields {
  std::int64_t offset = 0;  // where its entry header stands
  std::int64_t end = 0;     // position behind the record
  std::int64_t index = 0;   // place in the entry sequence, from 0 (uncertain behind a fault)

  bool IsActive() const { return header.state == EntryState::kActive; }
  bool ChecksumMatches() const { return !has_checksum || stored_checksum == computed_checksum; }
  bool OffsetMatches() const { return header.offset == offset; }
};

// A stretch of the file where the entry sequence could not be followed.
struct ScanGap {
  std::int64_t offset = 0;  // where the unreadable record was expected
  std::int64_t index = 0;   // its place in the entry sequence
  RecordFault fault = RecordFault::kNone;
  std::int64_t resumed_at = -1;  // where the next whole entry stands; -1: none up to the end
};

// The library header's own faults, each a text for a report.
struct LibraryScan {
  bool opened = false;
  std::int64_t file_length = 0;
  LibraryHeader header;
  bool header_read = false;  // the file holds 64 bytes of header
  std::string name;          // the library name behind the header, when it reads
  std::vector<std::string> header_faults;
  bool header_sound = false;  // no header fault: its counts and maxima can be trusted
  std::int64_t first_entry = 0;
  std::int64_t entries_taken = 0;  // how many records were taken
  std::vector<ScanGap> gaps;
  std::int64_t end = 0;              // position behind the last record taken
  std::int64_t trailing_entry = -1;  // a whole entry behind the counted ones (sound header only)
  // The last active "DESCRIPTION" and "DATE" items in file order (what a lookup finds).
  std::optional<ScannedEntry> description_item, password_item;

  std::int64_t CountedEntries() const {
    return std::int64_t{header.active_entries} + header.deleted_entries;
  }
  // The last active "DESCRIPTION" or "DATE" item in file order (what a lookup finds), or null.
  const ScannedEntry* DataItem(const char* name) const;
  // The "DATE" item's value, at most 13 characters, trailing blanks removed ("" when none).
  std::string StoredPassword() const;
  // The "DATE" item a lookup finds does not match its checksum: its value is no password to
  // trust, nor to ask a user for.
  bool PasswordDamaged() const;
};

// Reads path whole as above, handing each record taken to take, in file order, and keeps none:
// memory stays flat however many entries the file holds. take sees the scan as it stands (its
// header read already) and the entry, which is valid only during the call. A file that cannot be
// opened gives opened == false.
using ScanTaker = std::function<void(const LibraryScan& scan, const ScannedEntry& entry)>;
LibraryScan ScanLibrary(const char* path, const ScanTaker& take);

// Hands a version's stored data, chunk by chunk, to sink (which returns false to stop). True when
// every byte was read and handed on.
bool ReadScannedData(FIO* file, const ScannedEntry& version,
                     const std::function<bool(const char*, std::size_t)>& sink);
