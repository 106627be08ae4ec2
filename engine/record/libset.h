// LIBGROUP and LIBCLASS (entry types 2 and 3), identical in layout: entry header, name,
// description, number, checksum of the description. A group collects members; a class collects
// single versions.
#pragma once

#include "engine/record/libentry.h"
#include "engine/base/result.h"

class EntryArena;
class FIO;

class LIBSET : public LIBENTRY {
 public:
  // Copies of both texts, from the arena of the record's owner.
  LIBSET(EntryArena& arena, s16 type, const char* name, const char* description, s32 number);

  // Writes the whole record at the file's current position. kOk; kNoName without a name;
  // kWriteFailed on failure.
  Result Write(FIO* file);
  // Overwrites the stored description's characters in place, keeping its length: the text is cut
  // or blank-padded to it. kOk, or kWriteFailed when nothing was written (a description stored
  // empty) or the write failed.
  Result SetDescription(FIO* file, const char* text);

  long StoredSize() const;

  char* name;
  char* description;
  s32 number;
};

class LIBGROUP : public LIBSET {
 public:
  LIBGROUP(EntryArena& arena, const char* set_name, const char* set_description, s32 set_number)
      : LIBSET(arena, kTypeGroup, set_name, set_description, set_number) {}
};

class LIBCLASS : public LIBSET {
 public:
  LIBCLASS(EntryArena& arena, const char* set_name, const char* set_description, s32 set_number)
      : LIBSET(arena, kTypeClass, set_name, set_description, set_number) {}
};

// A LIBGROUP (type kTypeGroup) or a LIBCLASS (kTypeClass), made in the arena.
LIBSET* MakeSet(EntryArena& arena, s16 type, const char* name, const char* description, s32 number);
