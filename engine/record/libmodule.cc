#include "engine/record/libmodule.h"

#include <algorithm>
#include <cstring>

#include "engine/base/result.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/record/record_codec.h"
#include "engine/record/record_io.h"
#include "engine/storage/fio.h"

namespace {

std::size_t SlotBytes(s32 count) {
  return sizeof(s32) * static_cast<std::size_t>(std::max(count, 0));
}

// Bytes of the name with its NUL, rounded up so that slots behind it are aligned.
std::size_t NameBytes(const char* name) {
  return (std::strlen(name) + sizeof(s32)) / sizeof(s32) * sizeof(s32);
}

// The name and both slot arrays in one guarded block (the name first, so its guard is the
// block's), the slots 0: a member record costs one block, not three.
char* NameAndSlots(EntryArena& arena, const char* name, s32 groups, s32 classes) {
  auto* block = static_cast<char*>(
      arena.Allocate("LIBCLASS", 300, NameBytes(name) + SlotBytes(groups) + SlotBytes(classes)));
  std::memcpy(block, name, std::strlen(name) + 1);
  return block;
}

s32* SlotsBehind(char* name) { return reinterpret_cast<s32*>(name + NameBytes(name)); }

std::vector<s32> SlotList(const s32* slots, s32 count) {
  return std::vector<s32>(slots, slots + std::max(count, 0));
}

void AddSlots(RecordBuilder& record, const s32* slots, s32 count) {
  for (s32 i = 0; i < count; ++i) record.S32(slots[i]);
}

}  // namespace

LIBMODULE::LIBMODULE(EntryArena& arena, const char* name_text, s32 groups, s32 classes)
    : LIBENTRY(kTypeModule),
      name(NameAndSlots(arena, name_text ? name_text : "", groups, classes)),
      group_count(groups),
      group_slots(SlotsBehind(name)),
      class_count(classes),
      class_slots(group_slots + std::max(groups, 0)) {}

Result LIBMODULE::Write(FIO* file) {
  if (name[0] == '\0') return Result::kNoName;
  header.offset = static_cast<s32>(file->Tell());
  return EncodeRecord({.header = header,
                       .name = name,
                       .last_version = last_version,
                       .active_count = active_count,
                       .deleted_count = deleted_count,
                       .group_slots = SlotList(group_slots, group_count),
                       .class_slots = SlotList(class_slots, class_count)})
      .WriteTo(file);
}

Result LIBMODULE::Rewrite(FIO* file) {
  if (!file->Seek(header.offset)) return Result::kWriteFailed;
  return Write(file);
}

Result LIBMODULE::RewriteGroupSlots(FIO* file) {
  RecordBuilder record;
  AddSlots(record, group_slots, group_count);
  std::int64_t at = std::int64_t{header.offset} + 29 + static_cast<std::int64_t>(std::strlen(name));
  if (!file->Seek(at)) return Result::kWriteFailed;
  return record.Size() == 0 ? Result::kOk : record.WriteTo(file);
}

Result LIBMODULE::RewriteClassSlots(FIO* file) {
  RecordBuilder record;
  AddSlots(record, class_slots, class_count);
  std::int64_t at = std::int64_t{header.offset} + 33 +
                    static_cast<std::int64_t>(std::strlen(name)) + 4 * std::int64_t{group_count};
  if (!file->Seek(at)) return Result::kWriteFailed;
  return record.Size() == 0 ? Result::kOk : record.WriteTo(file);
}

bool LIBMODULE::InGroup(s32 number) const {
  for (s32 i = 0; i < group_count; ++i) {
    if (group_slots[i] == number) return true;
  }
  return false;
}

bool LIBMODULE::InClass(s32 number) const {
  for (s32 i = 0; i < class_count; ++i) {
    if (class_slots[i] == number) return true;
  }
  return false;
}

long LIBMODULE::StoredSize() const {
  return static_cast<long>(kEntryHeaderSize + std::strlen(name) + 1 + 16 +
                           std::size_t{4} * group_count + 4 + std::size_t{4} * class_count);
}

bool ChangeFirstSlot(s32* slots, s32 count, s32 number, bool add) {
  s32 wanted = add ? 0 : number;
  for (s32 i = 0; i < count; ++i) {
    if (slots[i] == wanted) {
      slots[i] = add ? number : 0;
      return true;
    }
  }
  return false;
}
