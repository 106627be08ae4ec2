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

//
// The record keeps its slots and its name inside the object when they fit (the slots of a new
// library's records and a member name do), so that a library of many members takes one object
// for each and no block beside it; larger ones are in one block of the owner's arena. Class slots
// that are all 0 (as a rule: a library allowing many versions gives each member hundreds) take no
// room until one is set.
class LIBMODULE : public LIBENTRY {
 public:
  // A copy of name and the slot arrays (all slots 0); what does not fit in the object comes from
  // arena, which outlives the record (and so do the class slots once one is set).
  LIBMODULE(EntryArena& arena, const char* name, s32 group_count, s32 class_count);

  // Writes the whole record at the file's current position (offset = that position).
  Result Write(FIO* file);
  // Rewrites the whole record at its offset (the counts). kOk, or kWriteFailed.
  Result Rewrite(FIO* file);
  Result RewriteGroupSlots(FIO* file);
  Result RewriteClassSlots(FIO* file);

  const char* Name() const {
    return reinterpret_cast<const char*>(GroupSlots() + group_count +
                                         (classes_held_ ? class_count : 0));
  }
  s32* GroupSlots() { return reinterpret_cast<s32*>(Storage()); }
  const s32* GroupSlots() const { return const_cast<LIBMODULE*>(this)->GroupSlots(); }
  // class_count slots.
  const s32* ClassSlots() const;
  // The class slots become slots (class_count of them), room made in arena when one is not 0.
  void TakeClassSlots(EntryArena& arena, const s32* slots);
  // ChangeFirstSlot() of the class slots.
  bool ChangeClassSlot(EntryArena& arena, s32 number, bool add);
  bool InGroup(s32 number) const;
  bool InClass(s32 number) const;
  long StoredSize() const;

  s32 last_version = 1;
  s32 active_count = 1;
  s32 deleted_count = 0;
  const s32 group_count;  // at least 0
  const s32 class_count;  // at least 0

 private:
  static constexpr std::size_t kInlineBytes = 50;
  // The group slots, the class slots (classes_held_), then the name and its NUL.
  unsigned char* Storage();
  // Moves the slots and name into a block of arena that holds the class slots, all 0.
  void HoldClassSlots(EntryArena& arena);

  // The slots and name, or (in_block_) the address of the arena block that holds them.
  alignas(s32) unsigned char inline_[kInlineBytes];
  bool in_block_;
  bool classes_held_;  // else every class slot is 0
};

// Whether all count slots are 0. Inline: a load asks it of every record, a version's dozen slots
// in a few instructions, a member's hundreds by memcmp.
bool NoSlotSetAmongMany(const s32* slot, s32 count);
inline bool NoSlotSet(const s32* slot, s32 count) {
  if (count > 16) return NoSlotSetAmongMany(slot, count);
  s32 any = 0;
  for (s32 i = 0; i < count; ++i) any |= slot[i];
  return any == 0;
}
// Changes the first slot that qualifies: adding fills the first 0 with number, removing clears the
// first slot holding number. True when a slot changed.
bool ChangeFirstSlot(s32* slots, s32 count, s32 number, bool add);
