// LIBFILE: one stored version of a member (entry type 0). Behind the entry header stand a 107-byte
// body, the member's data bytes and a checksum of the data. The data stay in the file; only the
// body is held in memory.
#pragma once

#include <array>

#include "engine/base/result.h"
#include "engine/record/libentry.h"

class EntryArena;
class FIO;

constexpr int kVersionBodySize = 107;
constexpr int kVersionDataOffset = kEntryHeaderSize + kVersionBodySize;  // 119
constexpr int kMemberNameLength = 12;                                    // longest member name
constexpr int kVersionNameField = 13;
constexpr int kVersionDescriptionField = 28;
constexpr int kVersionClassSlots = 12;

// The 107-byte body, field for field. Text fields carry one spare NUL byte in memory that the
// file does not hold, so a copy into one field never reaches the next.
struct VersionBody {
  s32 version = 0;
  s16 mark = 0;
  s32 length = 0;
  u16 file_time = 0;
  u16 file_date = 0;
  char name[kVersionNameField + 1] = {};
  char description[kVersionDescriptionField + 1] = {};
  s32 class_slots[kVersionClassSlots] = {};
  s32 added_time = 0;

  void Encode(unsigned char out[kVersionBodySize]) const;
  static VersionBody Decode(const unsigned char in[kVersionBodySize]);
};

// A version in memory takes what its body holds in far fewer bytes than the body, since a library
// of many versions keeps one object for each: the class slots are no array while all of them are 0,
// and a description of "N/A" (what every version is given when it is added) is a text shared by
// all of them. Any other description, and slots once one is not 0, are copied into the arena of
// the version's owner, which outlives it. Body() gives the 107 bytes back exactly as they were
// read or last set, the bytes behind a text's NUL included.
class LIBFILE : public LIBENTRY {
 public:
  LIBFILE(EntryArena& arena, const VersionBody& body);

  VersionBody Body() const;
  const char* Name() const { return name_; }
  // The short name becomes the member name of the body, as it stands from now on.
  void ShowMemberName() { ShareShortName(SharedName{name_}); }
  s32 Version() const { return version_; }
  s16 Mark() const { return mark_; }
  s32 Length() const { return length_; }
  u16 FileTime() const { return file_time_; }
  u16 FileDate() const { return file_date_; }
  s32 AddedTime() const { return added_time_; }
  // The 28 bytes of the description field, then a NUL.
  const char* Description() const { return description_; }
  std::array<s32, kVersionClassSlots> ClassSlots() const;
  bool InClass(s32 number) const;
  // Size of the whole entry in the file: header, body, data and checksum.
  std::int64_t StoredSize() const { return std::int64_t{kVersionDataOffset} + length_ + 4; }

  // Changes the first class slot that qualifies (ChangeFirstSlot()); true when a slot changed.
  // The slots' memory, the first time one is not 0, comes from arena.
  bool ChangeClassSlot(EntryArena& arena, s32 number, bool add);

  // Writes the entry header and the body at the file's current position (offset = that position).
  Result WriteHead(FIO* file);
  // Rewrites the body in place (description and class slots). kOk, or kWriteFailed when the
  // write fails.
  Result RewriteBody(FIO* file);
  // Sets the description (cut at 28 characters) and rewrites the body. kOk, or kWriteFailed when
  // the write fails. The description's memory, unless it is "N/A", comes from arena.
  Result SetDescription(FIO* file, EntryArena& arena, const char* text);

 private:
  // Takes the 28 bytes of field as the description: the shared text when they equal it.
  void TakeDescription(EntryArena& arena, const char* field);
  // Takes the 12 class slots: no memory while all of them are 0.
  void TakeClassSlots(EntryArena& arena, const s32* slots);

  const char* description_;     // the shared "N/A" field, or a copy in the arena
  s32* class_slots_ = nullptr;  // null while every slot is 0
  s32 version_;
  s32 length_;
  s32 added_time_;
  s16 mark_;
  u16 file_time_;
  u16 file_date_;
  char name_[kVersionNameField + 1];
};
