// LIBFILE: one stored version of a member (entry type 0). Behind the entry header stand a 107-byte
// body, the member's data bytes and a checksum of the data. The data stay in the file; only the
// body is held in memory.
#pragma once

#include "engine/base/result.h"
#include "engine/record/libentry.h"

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

class LIBFILE : public LIBENTRY {
 public:
  LIBFILE();

  const char* Name() const { return body.name; }
  // The short name becomes the member name of the body, as it stands from now on.
  void ShowMemberName() { ShareShortName(SharedName{body.name}); }
  s32 Version() const { return body.version; }
  s32 Length() const { return body.length; }
  // Size of the whole entry in the file: header, body, data and checksum.
  std::int64_t StoredSize() const { return std::int64_t{kVersionDataOffset} + body.length + 4; }

  // Writes the entry header and the body at the file's current position (offset = that position).
  Result WriteHead(FIO* file);
  // Rewrites the body in place (description and class slots). kOk, or kWriteFailed when the
  // write fails.
  Result RewriteBody(FIO* file);
  // Sets the description (cut at 28 characters) and rewrites the body. kOk, or kWriteFailed when
  // the write fails.
  Result SetDescription(FIO* file, const char* text);

  VersionBody body;
};
