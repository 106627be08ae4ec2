// EntryIndex: the lookup index an open LIBRARY keeps beside its entry list, so that finding an
// entry costs the same in a library of 100,000 entries as in one of 10.
//
// It holds every entry (of a known type), active and deleted, by type and by (type, name), each in
// insertion order (which is file order for loaded entries); list order is the reverse. It never
// owns the entries.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "libentry.h"

class EntryIndex {
 public:
  void Add(LIBENTRY* entry, const char* name);
  void Clear();

  // Every entry in insertion order.
  const std::vector<LIBENTRY*>& All() const { return all_; }
  // All entries of type in insertion order (the newest last).
  const std::vector<LIBENTRY*>& OfType(s16 type) const;
  // All entries of type named name, in insertion order; empty when there are none.
  const std::vector<LIBENTRY*>& Named(s16 type, const char* name) const;

 private:
  std::vector<LIBENTRY*> all_;
  std::vector<LIBENTRY*> by_type_[kEntryTypeCount];
  std::unordered_map<std::string, std::vector<LIBENTRY*>> by_name_[kEntryTypeCount];
};

// Name of an entry as lookups compare it: the member name of a version, the name of the others.
const char* EntryName(const LIBENTRY* entry);
