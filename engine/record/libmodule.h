// LIBMODULE, the member record (entry type 4): one per member, with its version counts and its
// group and class slots. It has no checksum.
//
// Invariant: last_version is the highest version number ever given to the member; active_count
// and deleted_count count its stored versions by status.
#pragma once

#include "engine/record/libentry.h"
#include "engine/base/result.h"

class EntryArena;
class FIO;

class LIBMODULE : public LIBENTRY {
 public:
  // A copy of name and the slot arrays (all slots 0), from the arena of the record's owner.
  LIBMODULE(EntryArena& arena, const char* name, s32 group_count, s32 class_count);

  // Writes the whole record at the file's current position (offset = that position).
  Result Write(FIO* file);
  // Rewrites the whole record at its offset (the counts). kOk, or kWriteFailed.
  Result Rewrite(FIO* file);
  Result RewriteGroupSlots(FIO* file);
  Result RewriteClassSlots(FIO* file);

  bool InGroup(s32 number) const;
  bool InClass(s32 number) const;
  long StoredSize() const;

  char* name;
  s32 last_version = 1;
  s32 active_count = 1;
  s32 deleted_count = 0;
  s32 group_count;
  s32* group_slots;
  s32 class_count;
  s32* class_slots;
};

// Changes the first slot that qualifies: adding fills the first 0 with number, removing clears the
// first slot holding number. True when a slot changed.
bool ChangeFirstSlot(s32* slots, s32 count, s32 number, bool add);
