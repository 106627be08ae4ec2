/*
 * Implements the list as a deque of slots in insertion order, linked both ways: a slot points to
 * its object, and the object stores its list and its place. Slots are never erased; a destroyed
 * object only nulls its own, so stored places and the cursor stay valid. Insertion appends, so the
 * forward walk runs from the highest place down, and both walks skip null slots.
 */
#include "engine/memory/linked_list.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/fixed_field.h"
#include "engine/base/front_end.h"
#include "engine/memory/guarded_alloc.h"
#include "engine/storage/fio.h"

namespace {

// Running counts of live objects and lists; serial numbers are taken from them.
s32 live_objects = 0;
s32 live_lists = 0;

}  // namespace

// The serial number is the live count including this object, so it can recur after others are
// destroyed.
LISTOBJECT::LISTOBJECT(const char* short_name) : serial_number_(++live_objects) {
  SetShortName(short_name);
}

LISTOBJECT::LISTOBJECT(SharedName short_name)
    : short_name_(short_name.text), serial_number_(++live_objects) {}

LISTOBJECT::~LISTOBJECT() {
  // list_ is null for an object never inserted, or detached when its list was destroyed first.
  if (list_ != nullptr) list_->elements_[place_].object_ = nullptr;
  ReleaseShortName();
  --live_objects;
}

LISTELEMENT* LISTOBJECT::Element() const {
  return list_ != nullptr ? &list_->elements_[place_] : nullptr;
}

void LISTOBJECT::SetShortName(const char* short_name) {
  auto* copy = static_cast<char*>(GuardedAllocate("RZLIST", 10, kShortNameLength + 1));
  FixedFieldCopy(kShortNameLength, copy, short_name);
  // The old name goes only after the copy is made, so short_name may point into it. This call also
  // clears owns_short_name_, which must therefore be set afterwards.
  ReleaseShortName();
  short_name_ = copy;
  owns_short_name_ = true;
}

void LISTOBJECT::ShareShortName(SharedName short_name) {
  ReleaseShortName();
  short_name_ = short_name.text;
}

// Leaves short_name_ pointing at the old text, so a caller that keeps the object must assign it
// next.
void LISTOBJECT::ReleaseShortName() {
  if (owns_short_name_) GuardedRelease("RZLIST", 11, const_cast<char*>(short_name_));
  owns_short_name_ = false;
}

LINKLIST::LINKLIST(const char* name, Objects objects)
    : serial_number_(++live_lists),
      objects_(objects),
      name_(GuardedCopy("RZLIST", 20, name ? name : "")) {}

LINKLIST::~LINKLIST() {
  GuardedRelease("RZLIST", 30, name_);
  if (objects_ == Objects::kDestroyedFirst) {
    for (std::size_t place = elements_.size(); place-- > 0;) {
      LISTOBJECT* object = elements_[place].object_;
      if (object == nullptr) continue;
      if (InstalledHooks().end_on_orphaned_element) std::exit(1);
      // Without this, the object's destructor would later write into the destroyed list's
      // elements_.
      object->list_ = nullptr;
    }
  }
  --live_lists;
}

void LINKLIST::insert(LISTOBJECT* object) {
  object->list_ = this;
  // Taken before the append, the size is the new slot's index: the third object gets place 2.
  object->place_ = static_cast<std::uint32_t>(elements_.size());
  elements_.emplace_back(object);
}

LISTOBJECT* LINKLIST::WalkNewerFrom(std::size_t place) {
  for (place = place == kAtEnd ? 0 : place + 1; place < elements_.size(); ++place) {
    if (elements_[place].object_ != nullptr) {
      cursor_ = place;
      return elements_[place].object_;
    }
  }
  cursor_ = kNoCursor;
  return nullptr;
}

LISTOBJECT* LINKLIST::WalkOlderFrom(std::size_t place) {
  if (place == kAtEnd) place = elements_.size();
  // The test comes before the decrement: from place 2 the first slot tried is 1, and from place 0
  // the walk ends.
  while (place-- > 0) {
    if (elements_[place].object_ != nullptr) {
      cursor_ = place;
      return elements_[place].object_;
    }
  }
  cursor_ = kNoCursor;
  return nullptr;
}

// Forward is from the newest element to the oldest.
LISTOBJECT* LINKLIST::first() { return WalkOlderFrom(kAtEnd); }
LISTOBJECT* LINKLIST::last() { return WalkNewerFrom(kAtEnd); }

// On a fresh list the cursor is kAtEnd, so this acts like first(). After a walk has ended it keeps
// returning null until first() or last() starts another.
LISTOBJECT* LINKLIST::next() {
  if (cursor_ == kNoCursor) return nullptr;
  return WalkOlderFrom(cursor_);
}

LISTOBJECT* LINKLIST::previous() {
  if (cursor_ == kNoCursor) return nullptr;
  return WalkNewerFrom(cursor_);
}

LISTOBJECT* LINKLIST::current() const {
  // Both special cursor values exceed any real place, so the bounds test covers them too.
  return cursor_ < elements_.size() ? elements_[cursor_].object_ : nullptr;
}

void LINKLIST::write_names(const char* path) const {
  FIO out(path, "wt");
  out.Write(name_, static_cast<s32>(std::strlen(name_)));
  out.Write(" ", 1);
  // Counts with its own index, newest first, leaving a caller's cursor alone.
  for (std::size_t place = elements_.size(); place-- > 0;) {
    const LISTOBJECT* object = elements_[place].object_;
    if (object == nullptr) continue;
    out.Write(object->short_name_, static_cast<s32>(std::strlen(object->short_name_)));
    out.Write(" \n", 2);
  }
}
