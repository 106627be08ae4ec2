/*
 * Creates groups and classes, which share one record form, and writes them. A description can be
 * replaced later only within the length it was first stored with, so that the entries behind it
 * stay where they are.
 */
#include "engine/record/libset.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/result.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/record_codec.h"
#include "engine/record/record_io.h"
#include "engine/storage/fio.h"

LIBSET::LIBSET(EntryArena& arena, s16 type, const char* name_text, const char* description_text,
               s32 set_number)
    : LIBENTRY(type),
      name(arena.Copy("LIBCLASS", 200, name_text)),
      description(arena.Copy("LIBCLASS", 201, description_text)),
      number(set_number) {}

Result LIBSET::Write(FIO* file) {
  if (name[0] == '\0') return Result::kNoName;
  header.offset = static_cast<s32>(file->Tell());
  return EncodeRecord({.header = header, .name = name, .text = description, .number = number})
      .WriteTo(file);
}

Result LIBSET::SetDescription(FIO* file, const char* text) {
  std::size_t length = std::strlen(description);
  if (length == 0) return Result::kWriteFailed;  // nothing to overwrite: the stored length is fixed
  // Only the characters are overwritten, not the NUL, so the length stays: "old text" set to "new"
  // becomes "new" and five blanks, and a later text may again use all 8.
  std::memset(description, ' ', length);
  if (text != nullptr) std::memcpy(description, text, std::min(length, std::strlen(text)));
  // With offset 200 and name "CORE" the description starts at 200 + 12 + 4 + 1 = 217.
  std::int64_t at = std::int64_t{header.offset} + kEntryHeaderSize +
                    static_cast<std::int64_t>(std::strlen(name)) + 1;
  return RewriteInPlace(file, at, description, static_cast<s32>(length));
}

LIBSET* MakeSet(EntryArena& arena, s16 type, const char* name, const char* description,
                s32 number) {
  // Every type other than kTypeGroup makes a LIBCLASS; the type is not checked.
  if (type == kTypeGroup)
    return arena.Make<LIBGROUP>("LIBRARY", 300, arena, name, description, number);
  return arena.Make<LIBCLASS>("LIBRARY", 301, arena, name, description, number);
}

long LIBSET::StoredSize() const {
  return static_cast<long>(kEntryHeaderSize + std::strlen(name) + 1 + std::strlen(description) + 1 +
                           4 + 4);
}
