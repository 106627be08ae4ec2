// EntryIndex: the lookup index an open LIBRARY keeps beside its entry list, so that finding an
// entry costs the same in a library of 100,000 entries as in one of 10.
//
// It holds every entry (of a known type), active and deleted, in insertion order (which is file
// order for loaded entries; list order is the reverse), by type, and the newest of each (type,
// name), from which LIBENTRY::older_namesake leads to the older ones. The names of a type are
// indexed at the first lookup of that type, so that opening a library and closing it again costs
// no hashing of its names. It never owns the entries; an entry's name must not change while it
// is indexed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/record/libentry.h"

class EntryIndex {
 public:
  // Makes room for about count entries.
  void Reserve(std::size_t count);
  void Add(LIBENTRY* entry);
  void Clear();

  // Every entry in insertion order.
  const std::vector<LIBENTRY*>& All() const { return all_; }
  // All entries of type in insertion order (the newest last).
  const std::vector<LIBENTRY*>& OfType(s16 type) const;
  // The newest entry of type named name, or null; older_namesake leads on to the older ones.
  LIBENTRY* Newest(s16 type, const char* name);

 private:
  // Open addressing with linear probing; a slot holds the newest entry of one (type, name).
  struct Slot {
    std::uint64_t hash = 0;
    LIBENTRY* newest = nullptr;
  };
  static std::uint64_t HashOf(s16 type, std::string_view name);
  std::size_t SlotOf(s16 type, std::string_view name, std::uint64_t hash) const;
  void Grow();
  void AddName(LIBENTRY* entry);

  std::vector<LIBENTRY*> all_;
  std::vector<LIBENTRY*> by_type_[kEntryTypeCount];
  std::vector<Slot> slots_;
  std::size_t names_ = 0;
  bool names_indexed_[kEntryTypeCount] = {};
};

// Name of an entry as lookups compare it: the member name of a version, the name of the others.
const char* EntryName(const LIBENTRY* entry);
