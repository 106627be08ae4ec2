// The 64-byte library header at offset 0 of every library file, field for field.
#pragma once

#include "engine/base/types.h"

constexpr int kLibraryHeaderSize = 64;
constexpr char kLibrarySignature[] = "TIVRASK";  // bytes 12 to 18; byte 19 is not compared
constexpr int kMaxVariableString = 79;           // names, descriptions and values of records
constexpr int kMaxLibraryName = 4096;            // characters of the name behind the header

// More slots than any library could use in one member record.
constexpr s32 kMaxSlotsPerRecord = 1 << 16;

struct LibraryHeader {
  s32 header_length = 0;  // offset of the first entry: 64 + length of the name string
  s32 version_major = 0;
  s32 version_minor = 0;
  char signature[8] = {};
  s32 active_entries = 0;
  s32 deleted_entries = 0;
  s32 highest_group = 0;  // number given to the most recently created group
  s32 highest_class = 0;
  s32 max_group_number = 0;        // reported only
  s32 max_class_number = 0;        // reported only
  s32 max_groups_per_module = 0;   // group slots of each new member record
  s32 max_classes_per_module = 0;  // times max_active_count: class slots of a new member record
  s32 max_active_count = 0;        // most active versions one member may have
  s32 creation_time = 0;
  s32 change_time = 0;

  // The header a new library starts with: version 1.0, two active entries, the default maxima.
  static LibraryHeader ForNewLibrary(s32 name_characters, s32 now);

  bool HasSignature() const;
  // Member records take their slot counts from the header: a header asking for negative counts or
  // for more than kMaxSlotsPerRecord slots is damaged.
  bool HasPlausibleMaxima() const;
  void Encode(unsigned char out[kLibraryHeaderSize]) const;
  static LibraryHeader Decode(const unsigned char in[kLibraryHeaderSize]);
};

// The calendar time now, as s32 seconds since 1970.
s32 CalendarNow();
