/*
 * Finds the newest entry of a type and name without owning entries. Add records an entry's list
 * position under its type; a type's name table is built only once its lookups pass the scan limit,
 * and from then on Add keeps it current. The table leads to the newest place of a name, and older_
 * chains back to earlier ones. Both store place + 1, so that 0 can mean none.
 */
#include "engine/entry_index.h"

#include <functional>

#include "engine/record/libdata.h"
#include "engine/record/libfile.h"
#include "engine/record/libmodule.h"
#include "engine/record/libset.h"

namespace {
const std::vector<std::uint32_t> kNoPlaces;
constexpr std::size_t kFirstSlots = 64;
// Lookups of a type answered by scanning before its names are hashed: a pomrel command looks a
// name up once or twice.
constexpr int kScansBeforeHashing = 3;
}  // namespace

std::uint32_t EntryIndex::HashOf(std::string_view name) {
  std::uint64_t hash = std::hash<std::string_view>{}(name);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// The table must be non-empty, its size a power of two for the mask to work, and at least one slot
// empty, or a search for an absent name would never end.
std::size_t EntryIndex::SlotOf(const Names& names, std::string_view name,
                               std::uint32_t hash) const {
  std::size_t mask = names.table.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = names.table[at];
    if (slot.newest == 0) return at;
    if (slot.hash == hash && EntryName(At(slot.newest - 1)) == name) return at;
  }
}

// Rebuilds the table with room for size slots; at most half of it is ever in use, so a probe ends
// soon.
void EntryIndex::Grow(Names& names, std::size_t size) {
  std::vector<Slot> old = std::move(names.table);
  names.table.assign(size, Slot{});
  for (const Slot& slot : old) {
    if (slot.newest == 0) continue;
    // Only slots move: the stored hash is reused, and the chains in older_ go by list place, so
    // they stay valid.
    names.table[SlotOf(names, EntryName(At(slot.newest - 1)), slot.hash)] = slot;
  }
}

void EntryIndex::Add(const LINKLIST& list, LIBENTRY* entry) {
  s16 type = entry->Type();
  if (!KnownType(type)) return;
  list_ = &list;
  // The entry must already be the last in the list, since its place is taken from the list's size.
  auto place = static_cast<std::uint32_t>(list.size() - 1);
  by_type_[type].push_back(place);
  // Grows for entries of unhashed types too, because older_ is indexed by list place, not by place
  // within a type.
  if (any_hashed_) older_.resize(list.size(), 0);
  if (names_[type].hashed) AddName(type, place);
}

void EntryIndex::AddName(s16 type, std::uint32_t place) {
  Names& names = names_[type];
  // 64 slots take 32 names; the 33rd gives 66 > 64 and doubles the table.
  if (2 * (names.count + 1) > names.table.size()) {
    Grow(names, names.table.empty() ? kFirstSlots : 2 * names.table.size());
  }
  std::string_view name = EntryName(At(place));
  std::uint32_t hash = HashOf(name);
  Slot& slot = names.table[SlotOf(names, name, hash)];
  if (slot.newest == 0) ++names.count;
  // The previous newest must be saved before the slot is overwritten, or the older entries of this
  // name would be lost.
  older_[place] = slot.newest;
  slot = Slot{hash, place + 1};
}

bool EntryIndex::HashedAtLookup(s16 type) {
  Names& names = names_[type];
  // Lookups one to three scan; the fourth builds the table.
  if (!names.hashed && ++names.lookups > kScansBeforeHashing) HashNames(type);
  return names.hashed;
}

void EntryIndex::HashNames(s16 type) {
  Names& names = names_[type];
  names.hashed = true;
  any_hashed_ = true;
  older_.resize(list_ != nullptr ? list_->size() : 0, 0);
  // Sized so that the loop below never regrows the table: 100 entries need 200 slots and get 256.
  std::size_t size = kFirstSlots;
  while (size < 2 * by_type_[type].size()) size *= 2;
  Grow(names, size);
  // Places run oldest to newest, so the last one added under a name ends up in its slot.
  for (std::uint32_t place : by_type_[type]) AddName(type, place);
}

std::uint32_t EntryIndex::NewestPlace(s16 type, std::string_view name) const {
  const Names& names = names_[type];
  if (names.table.empty()) return 0;
  return names.table[SlotOf(names, name, HashOf(name))].newest;
}

void EntryIndex::Clear() {
  list_ = nullptr;
  for (auto& places : by_type_) places = {};
  older_ = {};
  any_hashed_ = false;
  for (Names& names : names_) names = Names{};
}

EntryIndex::EntryView EntryIndex::OfType(s16 type) const {
  // Null places would mean the whole list, so an unknown type gets an empty vector instead.
  if (!KnownType(type)) return {&kNoPlaces, list_};
  return {&by_type_[type], list_};
}

const char* EntryName(const LIBENTRY* entry) {
  switch (entry->Type()) {
    case kTypeFile:
      return static_cast<const LIBFILE*>(entry)->Name();
    case kTypeData:
      return static_cast<const LIBDATA*>(entry)->name;
    case kTypeGroup:
    case kTypeClass:
      return static_cast<const LIBSET*>(entry)->name;
    case kTypeModule:
      return static_cast<const LIBMODULE*>(entry)->Name();
    default:
      return "";
  }
}
