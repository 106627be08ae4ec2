#include "engine/entry_index.h"

#include <functional>

#include "engine/record/libdata.h"
#include "engine/record/libfile.h"
#include "engine/record/libmodule.h"
#include "engine/record/libset.h"

namespace {
const std::vector<LIBENTRY*> kNone;
constexpr std::size_t kFirstSlots = 64;
}  // namespace

std::uint64_t EntryIndex::HashOf(s16 type, std::string_view name) {
  return std::hash<std::string_view>{}(name)*31 + static_cast<std::uint64_t>(type);
}

// The slot that holds (type, name), or the empty slot where it belongs.
std::size_t EntryIndex::SlotOf(s16 type, std::string_view name, std::uint64_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.newest == nullptr) return at;
    if (slot.hash == hash && slot.newest->Type() == type && EntryName(slot.newest) == name) {
      return at;
    }
  }
}

void EntryIndex::Reserve(std::size_t count) { all_.reserve(count); }

// Doubles the table; at most half of it is ever in use, so a probe ends soon.
void EntryIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstSlots : 2 * old.size(), Slot{});
  for (const Slot& slot : old) {
    if (slot.newest == nullptr) continue;
    slots_[SlotOf(slot.newest->Type(), EntryName(slot.newest), slot.hash)] = slot;
  }
}

void EntryIndex::Add(LIBENTRY* entry) {
  s16 type = entry->Type();
  if (type < 0 || type >= kEntryTypeCount) return;
  all_.push_back(entry);
  by_type_[type].push_back(entry);
  if (names_indexed_[type]) AddName(entry);
}

void EntryIndex::AddName(LIBENTRY* entry) {
  s16 type = entry->Type();
  if (2 * (names_ + 1) > slots_.size()) Grow();
  std::string_view name = EntryName(entry);
  std::uint64_t hash = HashOf(type, name);
  Slot& slot = slots_[SlotOf(type, name, hash)];
  if (slot.newest == nullptr) ++names_;
  entry->older_namesake = slot.newest;
  slot = Slot{hash, entry};
}

void EntryIndex::Clear() {
  all_ = {};
  for (auto& list : by_type_) list = {};
  slots_ = {};
  names_ = 0;
  for (bool& indexed : names_indexed_) indexed = false;
}

const std::vector<LIBENTRY*>& EntryIndex::OfType(s16 type) const {
  if (type < 0 || type >= kEntryTypeCount) return kNone;
  return by_type_[type];
}

LIBENTRY* EntryIndex::Newest(s16 type, const char* name) {
  if (type < 0 || type >= kEntryTypeCount || name == nullptr) return nullptr;
  if (!names_indexed_[type]) {
    names_indexed_[type] = true;
    while (2 * (names_ + by_type_[type].size()) > slots_.size()) Grow();
    for (LIBENTRY* entry : by_type_[type]) AddName(entry);
  }
  if (slots_.empty()) return nullptr;
  std::string_view wanted = name;
  return slots_[SlotOf(type, wanted, HashOf(type, wanted))].newest;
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
      return static_cast<const LIBMODULE*>(entry)->name;
    default:
      return "";
  }
}
