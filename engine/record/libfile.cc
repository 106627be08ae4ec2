/*
 * Converts a version's body between its 107 file bytes and a compact object. Decode() fills a
 * VersionBody, the LIBFILE constructor keeps only what differs from the defaults, and Body() puts
 * the full body together again for each write. Changes are made in memory first and then written
 * over the old body, which works because the body's size is fixed and header.offset says where the
 * entry starts.
 */
#include "engine/record/libfile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "engine/base/fixed_field.h"
#include "engine/base/result.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/libmodule.h"
#include "engine/record/record_codec.h"
#include "engine/record/record_io.h"
#include "engine/storage/fio.h"

// Body layout: version 0, mark 4, length 6, time 10, date 12, name 14 (13), description 27 (28),
// class slots 55 (12 x 4), added time 103.
void VersionBody::Encode(unsigned char out[kVersionBodySize]) const {
  // The fields are packed without padding, so several s32 values start at offsets that are no
  // multiple of 4 (6, 27 + 28 = 55, 103). That is why each field is placed by itself and the
  // struct is not copied whole.
  PutS32(out + 0, version);
  PutS16(out + 4, mark);
  PutS32(out + 6, length);
  PutS16(out + 10, static_cast<s16>(file_time));
  PutS16(out + 12, static_cast<s16>(file_date));
  std::memcpy(out + 14, name, kVersionNameField);
  std::memcpy(out + 27, description, kVersionDescriptionField);
  for (std::size_t i = 0; i < std::size(class_slots); ++i) PutS32(out + 55 + 4 * i, class_slots[i]);
  PutS32(out + 103, added_time);
}

VersionBody VersionBody::Decode(const unsigned char in[kVersionBodySize]) {
  VersionBody body;
  body.version = GetS32(in + 0);
  body.mark = GetS16(in + 4);
  body.length = GetS32(in + 6);
  // The cast back to u16 undoes the one in Encode(): a time of 40960 passes through s16 as -24576
  // and comes out as 40960 again.
  body.file_time = static_cast<u16>(GetS16(in + 10));
  body.file_date = static_cast<u16>(GetS16(in + 12));
  std::memcpy(body.name, in + 14, kVersionNameField);
  std::memcpy(body.description, in + 27, kVersionDescriptionField);
  // The file's slots are little-endian, as a slot is in memory here: copied as they stand.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(body.class_slots, in + 55, sizeof body.class_slots);
  } else {
    for (std::size_t i = 0; i < std::size(body.class_slots); ++i)
      body.class_slots[i] = GetS32(in + 55 + 4 * i);
  }
  body.added_time = GetS32(in + 103);
  return body;
}

namespace {
// The description every version is given when it is added, as its field holds it.
const char kNoDescription[kVersionDescriptionField + 1] = "N/A";
}  // namespace

LIBFILE::LIBFILE(EntryArena& arena, const VersionBody& body)
    : LIBENTRY(kTypeFile),
      description_(kNoDescription),
      version_(body.version),
      length_(body.length),
      added_time_(body.added_time),
      mark_(body.mark),
      file_time_(body.file_time),
      file_date_(body.file_date) {
  std::memcpy(name_, body.name, sizeof name_);
  // Both calls look at the members' starting values, the shared text and the null slot pointer, to
  // decide whether memory is needed, so those must be set before.
  TakeDescription(arena, body.description);
  TakeClassSlots(arena, body.class_slots);
}

VersionBody LIBFILE::Body() const {
  VersionBody body;
  body.version = version_;
  body.mark = mark_;
  body.length = length_;
  body.file_time = file_time_;
  body.file_date = file_date_;
  std::memcpy(body.name, name_, sizeof name_);
  std::memcpy(body.description, description_, sizeof body.description);
  std::array<s32, kVersionClassSlots> slots = ClassSlots();
  std::copy(slots.begin(), slots.end(), body.class_slots);
  body.added_time = added_time_;
  return body;
}

std::array<s32, kVersionClassSlots> LIBFILE::ClassSlots() const {
  std::array<s32, kVersionClassSlots> slots{};
  if (class_slots_ != nullptr)
    std::copy(class_slots_, class_slots_ + kVersionClassSlots, slots.begin());
  return slots;
}

bool LIBFILE::InClass(s32 number) const {
  // A free slot holds 0, so asking for number 0 tells whether a slot is free, also while no array
  // exists.
  std::array<s32, kVersionClassSlots> slots = ClassSlots();
  return std::find(slots.begin(), slots.end(), number) != slots.end();
}

void LIBFILE::TakeDescription(EntryArena& arena, const char* field) {
  // The pointer, not the text, tells whether the version has memory of its own. Once it has, the
  // same block is reused for every later description, even for "N/A", and the shared text is never
  // written to.
  if (description_ == kNoDescription) {
    // All 28 bytes must match, not just the text up to its NUL; otherwise Body() would lose bytes
    // that stood behind the NUL in the file.
    if (std::memcmp(field, kNoDescription, kVersionDescriptionField) == 0) return;
    description_ = static_cast<char*>(arena.Allocate("LIBRARY", 220, sizeof kNoDescription));
  }
  // A copy of its own: byte 28 is the NUL the arena's zeroed block holds.
  std::memcpy(const_cast<char*>(description_), field, kVersionDescriptionField);
}

void LIBFILE::TakeClassSlots(EntryArena& arena, const s32* slots) {
  if (class_slots_ == nullptr) {
    if (NoSlotSet(slots, kVersionClassSlots)) return;
    class_slots_ = static_cast<s32*>(
        arena.Allocate("LIBCLASS", 310, sizeof(s32) * std::size_t{kVersionClassSlots}));
  }
  std::copy(slots, slots + kVersionClassSlots, class_slots_);
}

bool LIBFILE::ChangeClassSlot(EntryArena& arena, s32 number, bool add) {
  // The change is tried on a copy, so a full set of slots, or a number that is not found,
  // allocates nothing and leaves the version as it was. The file is not touched here;
  // RewriteBody() brings it up to date.
  std::array<s32, kVersionClassSlots> slots = ClassSlots();
  if (!ChangeFirstSlot(slots.data(), kVersionClassSlots, number, add)) return false;
  TakeClassSlots(arena, slots.data());
  return true;
}

Result LIBFILE::WriteHead(FIO* file) {
  header.offset = static_cast<s32>(file->Tell());
  return EncodeRecord({.header = header, .version = Body()}).WriteTo(file);
}

Result LIBFILE::RewriteBody(FIO* file) {
  unsigned char bytes[kVersionBodySize];
  Body().Encode(bytes);
  // Widened to 64 bits before the addition, so an offset near the top of the s32 range does not
  // overflow.
  if (!file->Seek(std::int64_t{header.offset} + kEntryHeaderSize)) return Result::kWriteFailed;
  return WriteAll(file, bytes, kVersionBodySize);
}

Result LIBFILE::SetDescription(FIO* file, EntryArena& arena, const char* text) {
  char field[kVersionDescriptionField + 1];
  FixedFieldCopy(kVersionDescriptionField, field, text);
  // Memory takes the new text before the write, so after kWriteFailed the object already shows it.
  TakeDescription(arena, field);
  unsigned char bytes[kVersionBodySize];
  Body().Encode(bytes);
  return RewriteInPlace(file, std::int64_t{header.offset} + kEntryHeaderSize, bytes,
                        kVersionBodySize);
}
