#include "engine/memory/linked_list.h"

#include <cstdlib>
#include <cstring>

#include "engine/storage/fio.h"
#include "engine/base/fixed_field.h"
#include "engine/base/front_end.h"
#include "engine/memory/guarded_alloc.h"

namespace {

// Running counts of live objects, elements and lists; serial numbers are taken from them.
s32 live_objects = 0;
s32 live_elements = 0;
s32 live_lists = 0;

}  // namespace

LISTOBJECT::LISTOBJECT(const char* short_name) : serial_number_(++live_objects), self_(this) {
  SetShortName(short_name);
}

LISTOBJECT::~LISTOBJECT() {
  if (element_ != nullptr) element_->object_ = nullptr;
  --live_objects;
}

void LISTOBJECT::SetShortName(const char* short_name) {
  FixedFieldCopy(kShortNameLength, short_name_, short_name);
  if (element_ != nullptr) std::memcpy(element_->short_name_, short_name_, sizeof short_name_);
}

LISTELEMENT::LISTELEMENT(s32 list_number, LISTOBJECT* object)
    : serial_number_(++live_elements), list_number_(list_number), self_(this), object_(object) {}

LISTELEMENT::~LISTELEMENT() {
  if (object_ != nullptr && InstalledHooks().end_on_orphaned_element) std::exit(1);
  if (previous_ != nullptr) previous_->next_ = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  if (object_ != nullptr) object_->element_ = nullptr;
  --live_elements;
}

LINKLIST::LINKLIST(const char* name, EntryArena* arena)
    : serial_number_(++live_lists),
      arena_(arena),
      name_(GuardedCopy("RZLIST", 20, name ? name : "")),
      self_(this),
      sentinel_(NewElement(nullptr)),
      cursor_(sentinel_) {}

LINKLIST::~LINKLIST() {
  GuardedRelease("RZLIST", 30, name_);
  if (arena_ == nullptr) {
    if (sentinel_->next_ != nullptr) {
      while (sentinel_->next_ != sentinel_) delete sentinel_->next_;
    }
    delete sentinel_;
  }
  --live_lists;
}

LISTELEMENT* LINKLIST::NewElement(LISTOBJECT* object) {
  if (arena_ != nullptr) return arena_->Make<LISTELEMENT>("RZLIST", 40, serial_number_, object);
  return MakeObject<LISTELEMENT>("RZLIST", 41, serial_number_, object);
}

void LINKLIST::insert(LISTOBJECT* object) {
  LISTELEMENT* element = NewElement(object);
  LISTELEMENT* old_first = sentinel_->next_ != nullptr ? sentinel_->next_ : sentinel_;
  element->previous_ = sentinel_;
  element->next_ = old_first;
  old_first->previous_ = element;
  sentinel_->next_ = element;
  object->element_ = element;
  object->list_number_ = serial_number_;
  object->element_number_ = element->serial_number_;
  element->object_number_ = object->serial_number_;
  std::memcpy(element->short_name_, object->short_name_, sizeof element->short_name_);
}

LISTOBJECT* LINKLIST::walk(LISTELEMENT* from, LISTELEMENT* LISTELEMENT::*step) {
  while (from != nullptr && from != sentinel_) {
    if (from->object_ != nullptr) {
      cursor_ = from;
      return from->object_;
    }
    from = from->*step;
  }
  cursor_ = nullptr;
  return nullptr;
}

LISTOBJECT* LINKLIST::first() { return walk(sentinel_->next_, &LISTELEMENT::next_); }

LISTOBJECT* LINKLIST::next() {
  return walk(cursor_ ? cursor_->next_ : nullptr, &LISTELEMENT::next_);
}

LISTOBJECT* LINKLIST::last() { return walk(sentinel_->previous_, &LISTELEMENT::previous_); }

LISTOBJECT* LINKLIST::previous() {
  return walk(cursor_ ? cursor_->previous_ : nullptr, &LISTELEMENT::previous_);
}

LISTOBJECT* LINKLIST::current() const { return cursor_ ? cursor_->object_ : nullptr; }

void LINKLIST::write_names(const char* path) const {
  FIO out(path, "wt");
  out.Write(name_, static_cast<s32>(std::strlen(name_)));
  out.Write(" ", 1);
  if (sentinel_->next_ == nullptr) return;
  for (LISTELEMENT* e = sentinel_->next_; e != sentinel_; e = e->next_) {
    out.Write(e->short_name_, static_cast<s32>(std::strlen(e->short_name_)));
    out.Write(" \n", 2);
  }
}
