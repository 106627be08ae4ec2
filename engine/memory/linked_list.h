// The engine's list container: a list of objects with a cursor, walked from either end.
//
// LINKLIST does not own the objects it holds. insert() puts each new element first, so a forward
// walk (first(), next()) visits objects from the most recently inserted to the earliest, and a
// backward walk (last(), previous()) in insertion order. Elements whose object was destroyed are
// skipped. A list made for objects that die with their owner (an open library's entries, which
// go with its arena) leaves them alone when it goes; any other list must outlive none of its
// objects: destroying it while an element still holds an object ends the program at once with
// exit status 1 when the front end asks for it (end_on_orphaned_element), else detaches them.
//
// Compact by design, since a library of 300,000 entries holds as many elements: an element is
// the pointer to its object, kept in insertion order where neither moves again; its neighbours
// are the elements beside it, its list is the one that holds it, its object's number and short
// name are its object's, and the list's own end (a fresh list's cursor) is a cursor value, not an
// element. An element whose object was destroyed has no short name any more. An object knows its
// list and its element's place there, and nothing more: its list number is the list's serial
// number, and its element's number is counted within the list (the list's own end is 1, the
// first element inserted 2), so neither is kept.
//
// The cursor belongs to the list; code that searches a list while a caller walks it saves and
// restores the cursor (or does not touch it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "engine/base/types.h"

class LINKLIST;
class LISTELEMENT;

constexpr int kShortNameLength = 13;

// Base of everything a LINKLIST holds. Its own address is its identity; the element that holds
// it is Element() (null while it is in no list).
class LISTOBJECT {
 public:
  // The short name is a copy of the text, cut at 13 characters.
  explicit LISTOBJECT(const char* short_name);
  // Clears the holding element's object pointer, so walks skip that element from now on.
  ~LISTOBJECT();
  LISTOBJECT(const LISTOBJECT&) = delete;
  LISTOBJECT& operator=(const LISTOBJECT&) = delete;

  void SetShortName(const char* short_name);
  const char* ShortName() const { return short_name_; }
  LISTELEMENT* Element() const;

 protected:
  // A short name that is not copied: text is at most 13 characters and lives as long as the
  // object (a constant, or a name field of the object itself), so no memory is taken for it.
  struct SharedName {
    const char* text;
  };
  explicit LISTOBJECT(SharedName short_name);
  void ShareShortName(SharedName short_name);

 private:
  friend class LINKLIST;
  void ReleaseShortName();

  // Pointers first and the flag last, so that a derived class can use the bytes behind it.
  LINKLIST* list_ = nullptr;  // the list that holds it
  const char* short_name_ = "";
  s32 serial_number_;
  std::uint32_t place_ = 0;  // of its element in list_'s insertion order
  bool owns_short_name_ = false;
};

// One element of a list: the object it holds, null once that object was destroyed.
class LISTELEMENT {
 public:
  explicit LISTELEMENT(LISTOBJECT* object) : object_(object) {}
  LISTOBJECT* Object() const { return object_; }

 private:
  friend class LISTOBJECT;
  friend class LINKLIST;
  LISTOBJECT* object_;
};

class LINKLIST {
 public:
  enum class Objects {
    kDestroyedFirst,  // the objects are destroyed before the list
    kDieWithOwner,    // the objects go with their owner, after the list, and never one by one
  };
  explicit LINKLIST(const char* name, Objects objects = Objects::kDestroyedFirst);
  ~LINKLIST();
  LINKLIST(const LINKLIST&) = delete;
  LINKLIST& operator=(const LINKLIST&) = delete;

  // Links object as the first element.
  void insert(LISTOBJECT* object);

  // Move the cursor and return the object there; null (and no cursor) at the end of a walk.
  LISTOBJECT* first();
  LISTOBJECT* next();
  LISTOBJECT* last();
  LISTOBJECT* previous();
  LISTOBJECT* current() const;
  bool has_current() const { return cursor_ != kNoCursor; }

  // Writes the list's name and a blank, then the short name of each element that holds an
  // object, a blank and a line end.
  void write_names(const char* path) const;

  const char* name() const { return name_; }

  // Elements in insertion order, those whose object was destroyed included: how many there are,
  // and the object at a place (null once destroyed). The place of an element never changes.
  std::size_t size() const { return elements_.size(); }
  LISTOBJECT* object_at(std::size_t place) const { return elements_[place].object_; }

 private:
  friend class LISTOBJECT;
  // Cursor values besides a place in elements_: the list's own end, where a fresh list starts,
  // and none, where a walk ended.
  static constexpr std::size_t kAtEnd = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-2);
  // Step from place (kAtEnd: from the list's own end) to the next newer, or older, element that
  // holds an object, and put the cursor there; no cursor and null when there is none.
  LISTOBJECT* WalkNewerFrom(std::size_t place);
  LISTOBJECT* WalkOlderFrom(std::size_t place);

  s32 serial_number_;
  Objects objects_;
  char* name_;
  // In insertion order: the first element (list order) is the last one here.
  std::deque<LISTELEMENT> elements_;
  std::size_t cursor_ = kAtEnd;
};
