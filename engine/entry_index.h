// EntryIndex: the lookup index an open LIBRARY keeps beside its entry list, so that finding an
// entry costs the same in a library of 100,000 entries as in one of 10.
//
// It holds every entry (of a known type) of one list, active and deleted, in insertion order
// (which is file order for loaded entries; list order is the reverse), and by type; it reads the
// entries through the list, which keeps them in that order already. The names of a type are
// hashed only after its first few lookups: a command that looks up a name or two (every pomrel
// run) scans that type's entries instead and takes no memory for a table. Once hashed, a table
// of the type leads to the newest entry of each name, and a chain beside the entries leads on to
// the older ones. It never owns the entries; an entry's name must not change while it is indexed.
//
// Memory, a few bytes an entry: its place among its type (4 bytes), and, for a type hashed,
// 4 bytes of chain and two 8-byte slots at most.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/record/libentry.h"

// Name of an entry as lookups compare it: the member name of a version, the name of the others.
const char* EntryName(const LIBENTRY* entry);

class EntryIndex {
 public:
  // Entries in insertion order (all of them, or those of one type), read through the index as it
  // is: entries added while a caller walks it by position are at positions behind the size it
  // started from.
  class EntryView {
   public:
    // places null: every entry of list.
    EntryView(const std::vector<std::uint32_t>* places, const LINKLIST* list)
        : places_(places), list_(list) {}
    std::size_t size() const {
      return places_ != nullptr ? places_->size() : list_ != nullptr ? list_->size() : 0;
    }
    LIBENTRY* operator[](std::size_t i) const {
      return static_cast<LIBENTRY*>(list_->object_at(places_ != nullptr ? (*places_)[i] : i));
    }

    class iterator {
     public:
      iterator(const EntryView* view, std::size_t at) : view_(view), at_(at) {}
      LIBENTRY* operator*() const { return (*view_)[at_]; }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      bool operator!=(const iterator& other) const { return at_ != other.at_; }

     private:
      const EntryView* view_;
      std::size_t at_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

   private:
    const std::vector<std::uint32_t>* places_;
    const LINKLIST* list_;
  };

  // Indexes entry, which was just inserted into list. The index holds the entries of one list
  // and reads them through it, so list must hold every entry added since the last Clear(), and
  // outlive that Clear().
  void Add(const LINKLIST& list, LIBENTRY* entry);
  void Clear();

  // Every entry of the list in insertion order.
  EntryView All() const { return {nullptr, list_}; }
  // All entries of type in insertion order (the newest last).
  EntryView OfType(s16 type) const;
  // The newest entry of type named name that accept(entry) takes, or null. accept may be asked
  // of entries of other names.
  template <class Accept>
  LIBENTRY* NewestNamed(s16 type, std::string_view name, Accept accept);

 private:
  // Open addressing with linear probing; a slot holds the newest entry of one name, as its place
  // in the list + 1 (0: an empty slot), and 32 bits of the name's hash.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t newest = 0;
  };
  struct Names {
    std::vector<Slot> table;
    std::size_t count = 0;
    int lookups = 0;
    bool hashed = false;
  };
  static bool KnownType(s16 type) { return type >= 0 && type < kEntryTypeCount; }
  static std::uint32_t HashOf(std::string_view name);
  LIBENTRY* At(std::uint32_t place) const {
    return static_cast<LIBENTRY*>(list_->object_at(place));
  }
  // Counts a lookup of type, hashing its names at the second. Whether they are hashed.
  bool HashedAtLookup(s16 type);
  void HashNames(s16 type);
  // The slot that holds name, or the empty slot where it belongs.
  std::size_t SlotOf(const Names& names, std::string_view name, std::uint32_t hash) const;
  void Grow(Names& names, std::size_t size);
  void AddName(s16 type, std::uint32_t place);
  // Place + 1 of the newest entry of type named name; 0 when there is none.
  std::uint32_t NewestPlace(s16 type, std::string_view name) const;

  const LINKLIST* list_ = nullptr;
  std::vector<std::uint32_t> by_type_[kEntryTypeCount];
  // For each place in the list, the place + 1 of the older entry of the same type and name (0:
  // none); kept once any type is hashed.
  std::vector<std::uint32_t> older_;
  bool any_hashed_ = false;
  Names names_[kEntryTypeCount];
};

template <class Accept>
LIBENTRY* EntryIndex::NewestNamed(s16 type, std::string_view name, Accept accept) {
  if (!KnownType(type)) return nullptr;
  if (HashedAtLookup(type)) {
    for (std::uint32_t at = NewestPlace(type, name); at != 0; at = older_[at - 1]) {
      if (accept(At(at - 1))) return At(at - 1);
    }
    return nullptr;
  }
  // accept first: it reads a field or two (the status, a version number), where the name costs a
  // strlen and a compare, and a version of one number is one among many of that name.
  const std::vector<std::uint32_t>& places = by_type_[type];
  for (std::size_t i = places.size(); i-- > 0;) {
    LIBENTRY* entry = At(places[i]);
    if (accept(entry) && EntryName(entry) == name) return entry;
  }
  return nullptr;
}
