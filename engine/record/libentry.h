// LIBENTRY, the in-memory base of every entry record, and what all entry records share: the
// 12-byte entry header, the type codes and the checksum rule.
//
// The entry classes have no virtual operations; the engine dispatches on the type code.
#pragma once

#include "engine/base/types.h"
#include "engine/memory/linked_list.h"

enum EntryType : s16 {
  kTypeFile = 0,    // LIBFILE: one stored version of a member, with its data
  kTypeData = 1,    // LIBDATA: a named data item
  kTypeGroup = 2,   // LIBGROUP
  kTypeClass = 3,   // LIBCLASS
  kTypeModule = 4,  // LIBMODULE: the member record
};
constexpr int kEntryTypeCount = 5;

// The state an entry header records. Any value other than kDeleted reads as active.
enum class EntryState : s16 { kActive = 1, kDeleted = 2 };

constexpr int kEntryHeaderSize = 12;

struct EntryHeader {
  s16 type = 0;
  EntryState state = EntryState::kActive;
  s32 offset = 0;    // file offset of this entry header itself
  s32 reserved = 0;  // 0 for new entries; carried unchanged by rewrites and compress
};

class LIBENTRY : public LISTOBJECT {
  // First, so that it takes the bytes behind the base's last field.
  EntryState read_state_ = EntryState::kActive;

 public:
  explicit LIBENTRY(s16 type);

  s16 Type() const { return header.type; }
  bool IsActive() const { return header.state != EntryState::kDeleted; }
  s32 Offset() const { return header.offset; }

  // The entry header as it was read from the file (for an entry this program wrote, as it was
  // written). Only the state of an entry ever changes, so only the state read is kept apart.
  EntryHeader ReadHeader() const {
    return EntryHeader{header.type, read_state_, header.offset, header.reserved};
  }
  // Takes the header read from the file, as the current header too.
  void SetReadHeader(const EntryHeader& read) {
    header = read;
    read_state_ = read.state;
  }

  // current; this is what gets written. A record's checksum is summed as it is written, not kept.
  EntryHeader header;
};

// The checksum rule: the s32 sum of the bytes, each taken as a signed 8-bit number.
s32 SignedByteSum(const void* bytes, long count, s32 start = 0);
