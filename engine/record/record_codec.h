// The record codec: the one statement of each entry record's fields in file order
// (TransferFields in record_codec.cc), through which every record is read and written. The entry
// classes write their records with EncodeRecord(); LIBRARY's loading and the scan that verify and
// salvage share read them with ReadRecord(), with a strictness each:
//
// - kStrict (loading): a record that does not hold together refuses the file. Besides what cannot
//   be read at all, it refuses an entry header whose offset field is not its own position and a
//   member record with more slots than any header allows. Data and checksums are skipped, never
//   read: extracting a version checks its data.
// - kTolerant (the scan): every record that can be read is taken, and what is wrong with it is
//   left for verify to name (a wrong offset field, too many slots). Only what cannot be an entry
//   (an unknown type or status) or cannot be read is a fault. Data and texts are summed, so that
//   their checksums can be compared.
//
// Either way a record is read whole or not at all, and the fault names why not.
#pragma once

#include <string>
#include <vector>

#include "engine/base/types.h"
#include "engine/record/libentry.h"
#include "engine/record/libfile.h"
#include "engine/record/record_io.h"

enum class Strictness { kStrict, kTolerant };

// Why a record could not be taken.
enum class RecordFault {
  kNone,
  kTruncated,       // the record runs past the end of the file
  kUnknownType,     // the type code is not 0 to 4
  kBadStatus,       // the status is neither active nor deleted (tolerant only)
  kOverlongString,  // a string holds more than 79 characters before its NUL
  kBadLength,       // a version's data length is negative
  kBadSlotCount,    // a member record's slot count is negative
  kMisplaced,       // the entry header's offset field is not its position (strict only)
  kTooManySlots,    // a member record has more slots than any header allows (strict only)
};
const char* RecordFaultText(RecordFault fault);

// Whether type and state are codes the format knows: types 0 to 4, active or deleted.
bool KnownEntryCodes(s16 type, s16 state);

// One record's fields, whatever its type; a reader fills those of the record's type and leaves
// the others as they were.
struct RecordFields {
  EntryHeader header{};
  VersionBody version{};  // type 0
  // The member name for type 0 (from the body); the record's name for the others.
  std::string name{};
  std::string text{};  // value (type 1) or description (types 2 and 3)
  s32 number = 0;      // types 2 and 3
  s32 last_version = 0, active_count = 0, deleted_count = 0;  // type 4
  std::vector<s32> group_slots{}, class_slots{};              // type 4
  bool has_checksum = false;                                  // every type but 4
  s32 stored_checksum = 0;                                    // read by kTolerant only
  s32 computed_checksum = 0;  // of the data, value or description as stored (kTolerant only)
};

// Reads the record at the reader's position, entry header first, and moves past it (a version's
// data and checksum included). kNone, or why the record cannot be taken; the reader stands
// anywhere within the record then.
RecordFault ReadRecord(RecordReader& in, Strictness strictness, RecordFields* fields);

// The record's bytes as they are written: the entry header and the fields of its type, a data
// item's or a set's checksum summed from its text. A version's record ends behind its body: its
// data and their checksum are copied behind it.
RecordBuilder EncodeRecord(const RecordFields& fields);
