/*
 * Keeps a member's slots and name in one run of bytes, inside the object or in an arena block, and
 * writes the record whole or one slot array at a time. Storage() finds the run; GroupSlots(),
 * ClassSlots() and Name() work out their addresses from it, from the slot counts and from
 * classes_held_. Class slots join the run only when one is set; until then ClassSlots() shows a
 * shared array of zeros. The counts never change after construction, so a rewrite takes as many
 * bytes as before.
 */
#include "engine/record/libmodule.h"

#include <algorithm>
#include <cstring>

#include "engine/base/result.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/record_codec.h"
#include "engine/record/record_io.h"
#include "engine/storage/fio.h"

namespace {

std::size_t SlotBytes(s32 count) { return sizeof(s32) * static_cast<std::size_t>(count); }

std::vector<s32> SlotList(const s32* slots, s32 count) {
  return std::vector<s32>(slots, slots + count);
}

void AddSlots(RecordBuilder& record, const s32* slots, s32 count) {
  for (s32 i = 0; i < count; ++i) record.S32(slots[i]);
}

// What ClassSlots() shows of a record whose class slots are all 0.
s32 no_class_slots[kMaxSlotsPerRecord];

}  // namespace

LIBMODULE::LIBMODULE(EntryArena& arena, const char* name_text, s32 groups, s32 classes)
    : LIBENTRY(kTypeModule),
      group_count(std::max(groups, 0)),
      class_count(std::max(classes, 0)),
      inline_{},
      // More slots than the zeros shown for them: held from the start.
      classes_held_(class_count > kMaxSlotsPerRecord) {
  if (name_text == nullptr) name_text = "";
  std::size_t name_bytes = std::strlen(name_text) + 1;
  // With 2 group slots, 6 class slots and a 12-character name this is 8 + 0 + 13 = 21 bytes, which
  // fits in the object's 50.
  std::size_t needed =
      SlotBytes(group_count) + (classes_held_ ? SlotBytes(class_count) : 0) + name_bytes;
  in_block_ = needed > kInlineBytes;
  if (in_block_) {
    void* block = arena.Allocate("LIBCLASS", 300, needed);
    // Copied as bytes because inline_ is aligned only for s32, which may be less than a pointer
    // needs.
    std::memcpy(inline_, &block, sizeof block);
  }
  // Name() depends on in_block_, classes_held_ and the stored block address, so the name can be
  // copied only after all three are set.
  std::memcpy(const_cast<char*>(Name()), name_text, name_bytes);
}

unsigned char* LIBMODULE::Storage() {
  if (!in_block_) return inline_;
  unsigned char* block;
  std::memcpy(&block, inline_, sizeof block);
  return block;
}

const s32* LIBMODULE::ClassSlots() const {
  return classes_held_ ? GroupSlots() + group_count : no_class_slots;
}

void LIBMODULE::HoldClassSlots(EntryArena& arena) {
  std::size_t name_bytes = std::strlen(Name()) + 1;
  std::size_t needed = SlotBytes(group_count) + SlotBytes(class_count) + name_bytes;
  auto* block = static_cast<unsigned char*>(arena.Allocate("LIBCLASS", 300, needed));
  // The copies must be finished before inline_ and the two flags change: GroupSlots() and Name()
  // read the old place through them, and the new address may overwrite slots held inside the
  // object. Pointers obtained from either before this call must not be used afterwards.
  std::memcpy(block, GroupSlots(), SlotBytes(group_count));
  std::memset(block + SlotBytes(group_count), 0, SlotBytes(class_count));
  std::memcpy(block + SlotBytes(group_count) + SlotBytes(class_count), Name(), name_bytes);
  // The old room (inside the object, or a block the arena keeps until it goes) is left.
  std::memcpy(inline_, &block, sizeof block);
  in_block_ = true;
  classes_held_ = true;
}

void LIBMODULE::TakeClassSlots(EntryArena& arena, const s32* slots) {
  if (!classes_held_) {
    if (NoSlotSet(slots, class_count)) return;
    HoldClassSlots(arena);
  }
  std::copy(slots, slots + class_count, GroupSlots() + group_count);
}

bool LIBMODULE::ChangeClassSlot(EntryArena& arena, s32 number, bool add) {
  // Gives the answer ChangeFirstSlot() would give on slots that are all 0, without making room for
  // them.
  if (!classes_held_ && !add) return number == 0 && class_count > 0;  // 0 for 0: nothing to hold
  if (!classes_held_ && class_count > 0) HoldClassSlots(arena);
  return ChangeFirstSlot(GroupSlots() + group_count, class_count, number, add);
}

Result LIBMODULE::Write(FIO* file) {
  if (Name()[0] == '\0') return Result::kNoName;
  header.offset = static_cast<s32>(file->Tell());
  return EncodeRecord({.header = header,
                       .name = Name(),
                       .last_version = last_version,
                       .active_count = active_count,
                       .deleted_count = deleted_count,
                       .group_slots = SlotList(GroupSlots(), group_count),
                       .class_slots = SlotList(ClassSlots(), class_count)})
      .WriteTo(file);
}

Result LIBMODULE::Rewrite(FIO* file) {
  // Write() takes its offset from the file position, so after this seek it stores the same offset
  // again.
  if (!file->Seek(header.offset)) return Result::kWriteFailed;
  return Write(file);
}

Result LIBMODULE::RewriteGroupSlots(FIO* file) {
  RecordBuilder record;
  AddSlots(record, GroupSlots(), group_count);
  std::int64_t at =
      std::int64_t{header.offset} + 29 + static_cast<std::int64_t>(std::strlen(Name()));
  if (!file->Seek(at)) return Result::kWriteFailed;
  return record.Size() == 0 ? Result::kOk : record.WriteTo(file);
}

Result LIBMODULE::RewriteClassSlots(FIO* file) {
  RecordBuilder record;
  AddSlots(record, ClassSlots(), class_count);
  // Four bytes more than for the group slots, plus the group slots themselves: offset 1000, a
  // 6-character name and 2 groups give 1000 + 33 + 6 + 8 = 1047.
  std::int64_t at = std::int64_t{header.offset} + 33 +
                    static_cast<std::int64_t>(std::strlen(Name())) + 4 * std::int64_t{group_count};
  if (!file->Seek(at)) return Result::kWriteFailed;
  return record.Size() == 0 ? Result::kOk : record.WriteTo(file);
}

bool LIBMODULE::InGroup(s32 number) const {
  for (s32 i = 0; i < group_count; ++i) {
    if (GroupSlots()[i] == number) return true;
  }
  return false;
}

bool LIBMODULE::InClass(s32 number) const {
  for (s32 i = 0; i < class_count; ++i) {
    if (ClassSlots()[i] == number) return true;
  }
  return false;
}

long LIBMODULE::StoredSize() const {
  return static_cast<long>(kEntryHeaderSize + std::strlen(Name()) + 1 + 16 +
                           std::size_t{4} * group_count + 4 + std::size_t{4} * class_count);
}

bool NoSlotSetAmongMany(const s32* slots, s32 count) {
  // Compared with slots known to be 0, by libc's memcmp, many bytes at a time.
  for (s32 done = 0; done < count; done += kMaxSlotsPerRecord) {
    // The zeros are only kMaxSlotsPerRecord long, so 100000 slots are compared as 65536 and then
    // 34464.
    s32 part = std::min(count - done, kMaxSlotsPerRecord);
    if (std::memcmp(slots + done, no_class_slots, SlotBytes(part)) != 0) return false;
  }
  return true;
}

bool ChangeFirstSlot(s32* slots, s32 count, s32 number, bool add) {
  // Slots {5, 0, 7} become {5, 9, 7} when 9 is added, and {0, 9, 7} when 5 is then removed. Gaps
  // are not closed, and adding does not look whether the number is already there.
  s32 wanted = add ? 0 : number;
  for (s32 i = 0; i < count; ++i) {
    if (slots[i] == wanted) {
      slots[i] = add ? number : 0;
      return true;
    }
  }
  return false;
}
