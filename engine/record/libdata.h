// LIBDATA: a named data item (entry type 1): entry header, name, value, checksum of the value.
// Every library holds "DESCRIPTION" (28 characters) and "DATE" (the password, 13 characters).
#pragma once

#include "engine/base/result.h"
#include "engine/record/libentry.h"
#include "engine/record/record_io.h"

class EntryArena;
class FIO;

constexpr char kDescriptionItem[] = "DESCRIPTION";
constexpr char kPasswordItem[] = "DATE";
constexpr int kDescriptionLength = 28;
constexpr int kPasswordLength = 13;

class LIBDATA : public LIBENTRY {
 public:
  // Copies of both texts, from the arena of the item's owner.
  LIBDATA(EntryArena& arena, const char* name, const char* value);

  // Writes the whole item at the file's current position (offset = that position). kOk;
  // kNoName when the item has no name; kWriteFailed when a write fails.
  Result Write(FIO* file);
  // Seeks to the item's own offset and writes it again; the value must keep its length. kOk, or
  // kWriteFailed when the write fails.
  Result Rewrite(FIO* file);
  // Replaces the value's characters in memory, keeping its length (text cut or blank-padded).
  void SetValueKeepingLength(const char* text);

  // Bytes the item takes in the file.
  long StoredSize() const;

  char* name;
  char* value;

 private:
  RecordBuilder Record() const;
};
