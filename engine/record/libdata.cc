/*
 * Builds a data item from arena copies of its texts and writes it to the file. Rewrite() goes back
 * to header.offset, so Write() or a header read from the file must have set it first.
 */
#include "engine/record/libdata.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/result.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/record_codec.h"
#include "engine/record/record_io.h"
#include "engine/storage/fio.h"

LIBDATA::LIBDATA(EntryArena& arena, const char* name_text, const char* value_text)
    : LIBENTRY(kTypeData),
      name(arena.Copy("LIBCLASS", 100, name_text)),
      value(arena.Copy("LIBCLASS", 101, value_text)) {}

RecordBuilder LIBDATA::Record() const {
  return EncodeRecord({.header = header, .name = name, .text = value});
}

Result LIBDATA::Write(FIO* file) {
  if (name[0] == '\0') return Result::kNoName;
  header.offset = static_cast<s32>(file->Tell());
  return Record().WriteTo(file);
}

Result LIBDATA::Rewrite(FIO* file) {
  if (name[0] == '\0') return Result::kNoName;
  return Record().RewriteAt(file, header.offset);
}

void LIBDATA::SetValueKeepingLength(const char* text) {
  std::size_t length = std::strlen(value);
  // Blanks, not NULs, keep strlen(value) as it was, so Rewrite() covers exactly the old bytes: a
  // 5-character value set to "ab" becomes "ab" and three blanks.
  std::memset(value, ' ', length);
  std::size_t copied = text ? std::min(length, std::strlen(text)) : 0;
  std::memcpy(value, text, copied);
}

long LIBDATA::StoredSize() const {
  // Name "DATE" with a 13-character value: 12 + 5 + 14 + 4 = 35.
  return static_cast<long>(kEntryHeaderSize + std::strlen(name) + 1 + std::strlen(value) + 1 + 4);
}
