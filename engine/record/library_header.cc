/*
 * Sets up, checks and converts the library header. Encode() and Decode() share one table of
 * offsets, ForEachField(), so a field cannot be written at one place and read from another.
 */
#include "engine/record/library_header.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "engine/record/record_io.h"

LibraryHeader LibraryHeader::ForNewLibrary(s32 name_characters, s32 now) {
  LibraryHeader header;
  // The 1 is the name's NUL: a 10-character name puts the first entry at 64 + 1 + 10 = 75.
  header.header_length = kLibraryHeaderSize + 1 + name_characters;
  header.version_major = 1;
  header.version_minor = 0;
  std::memcpy(header.signature, kLibrarySignature, sizeof header.signature);
  header.active_entries = 2;
  header.max_group_number = 3;
  header.max_class_number = 3;
  header.max_groups_per_module = 2;
  header.max_classes_per_module = 2;
  header.max_active_count = 3;
  header.creation_time = now;
  header.change_time = now;
  return header;
}

bool LibraryHeader::HasSignature() const {
  return std::memcmp(signature, kLibrarySignature, 7) == 0;
}

bool LibraryHeader::HasPlausibleMaxima() const {
  // Negative values are refused first, since two of them would multiply to a positive product and
  // pass the limit below.
  if (max_groups_per_module < 0 || max_classes_per_module < 0 || max_active_count < 0) {
    return false;
  }
  return max_groups_per_module <= kMaxSlotsPerRecord &&
         std::int64_t{max_classes_per_module} * max_active_count <= kMaxSlotsPerRecord;
}

namespace {

// The header's s32 fields in file order, around the signature at byte 12.
template <class Header, class Visit>
void ForEachField(Header& h, Visit visit) {
  // Header is deduced as const for Encode() and as non-const for Decode(). The 14 fields and the 8
  // signature bytes fill all 64 bytes, so Encode() leaves none unset.
  visit(0, h.header_length);
  visit(4, h.version_major);
  visit(8, h.version_minor);
  visit(20, h.active_entries);
  visit(24, h.deleted_entries);
  visit(28, h.highest_group);
  visit(32, h.highest_class);
  visit(36, h.max_group_number);
  visit(40, h.max_class_number);
  visit(44, h.max_groups_per_module);
  visit(48, h.max_classes_per_module);
  visit(52, h.max_active_count);
  visit(56, h.creation_time);
  visit(60, h.change_time);
}

}  // namespace

void LibraryHeader::Encode(unsigned char out[kLibraryHeaderSize]) const {
  ForEachField(*this, [out](int at, s32 value) { PutS32(out + at, value); });
  std::memcpy(out + 12, signature, sizeof signature);
}

LibraryHeader LibraryHeader::Decode(const unsigned char in[kLibraryHeaderSize]) {
  LibraryHeader header;
  ForEachField(header, [in](int at, s32& value) { value = GetS32(in + at); });
  std::memcpy(header.signature, in + 12, sizeof header.signature);
  return header;
}

s32 CalendarNow() { return static_cast<s32>(std::time(nullptr)); }
