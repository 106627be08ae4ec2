#include "engine/record/libfile.h"

#include <cstring>
#include <iterator>

#include "engine/base/fixed_field.h"
#include "engine/base/result.h"
#include "engine/record/record_codec.h"
#include "engine/record/record_io.h"
#include "engine/storage/fio.h"

// Body layout: version 0, mark 4, length 6, time 10, date 12, name 14 (13), description 27 (28),
// class slots 55 (12 x 4), added time 103.
void VersionBody::Encode(unsigned char out[kVersionBodySize]) const {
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
  body.file_time = static_cast<u16>(GetS16(in + 10));
  body.file_date = static_cast<u16>(GetS16(in + 12));
  std::memcpy(body.name, in + 14, kVersionNameField);
  std::memcpy(body.description, in + 27, kVersionDescriptionField);
  for (std::size_t i = 0; i < std::size(body.class_slots); ++i)
    body.class_slots[i] = GetS32(in + 55 + 4 * i);
  body.added_time = GetS32(in + 103);
  return body;
}

LIBFILE::LIBFILE() : LIBENTRY(kTypeFile) {}

Result LIBFILE::WriteHead(FIO* file) {
  header.offset = static_cast<s32>(file->Tell());
  return EncodeRecord({.header = header, .version = body}).WriteTo(file);
}

Result LIBFILE::RewriteBody(FIO* file) {
  unsigned char bytes[kVersionBodySize];
  body.Encode(bytes);
  if (!file->Seek(std::int64_t{header.offset} + kEntryHeaderSize)) return Result::kWriteFailed;
  return WriteAll(file, bytes, kVersionBodySize);
}

Result LIBFILE::SetDescription(FIO* file, const char* text) {
  FixedFieldCopy(kVersionDescriptionField, body.description, text);
  unsigned char bytes[kVersionBodySize];
  body.Encode(bytes);
  return RewriteInPlace(file, std::int64_t{header.offset} + kEntryHeaderSize, bytes,
                        kVersionBodySize);
}
