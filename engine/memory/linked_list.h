// The engine's list container: a circular doubly linked list through a sentinel element.
//
// LINKLIST does not own the objects it holds: destroying the list destroys its elements, and the
// objects must have been destroyed before. A list given an arena takes its elements from it and
// leaves them there: list, elements and objects then die together with the arena. insert() puts
// each new element first, so a forward walk (first(), next()) visits objects from the most recently
// inserted to the earliest, and a backward walk (last(), previous()) in insertion order. Elements
// whose object was destroyed are skipped.
//
// The cursor belongs to the list; code that searches a list while a caller walks it saves and
// restores the cursor (or does not touch it).
#pragma once

#include "engine/base/types.h"

class EntryArena;
class LISTELEMENT;

constexpr int kShortNameLength = 13;

// Base of everything a LINKLIST holds.
class LISTOBJECT {
 public:
  explicit LISTOBJECT(const char* short_name);
  // Clears the holding element's object pointer, so walks skip that element from now on.
  ~LISTOBJECT();
  LISTOBJECT(const LISTOBJECT&) = delete;
  LISTOBJECT& operator=(const LISTOBJECT&) = delete;

  void SetShortName(const char* short_name);
  const char* ShortName() const { return short_name_; }
  LISTELEMENT* Element() const { return element_; }

 private:
  friend class LINKLIST;
  friend class LISTELEMENT;
  s32 serial_number_;
  s32 list_number_ = 0;
  s32 element_number_ = 0;
  char short_name_[kShortNameLength + 1];
  LISTELEMENT* element_ = nullptr;
  LISTOBJECT* self_;
};

// One node of a list; the sentinel holds no object.
class LISTELEMENT {
 public:
  LISTELEMENT(s32 list_number, LISTOBJECT* object);
  // Unlinks the element. Destroying an element that still holds an object ends the program at once
  // with exit status 1 when the front end asks for it (end_on_orphaned_element), else just unlinks.
  ~LISTELEMENT();
  LISTELEMENT(const LISTELEMENT&) = delete;
  LISTELEMENT& operator=(const LISTELEMENT&) = delete;

 private:
  friend class LINKLIST;
  friend class LISTOBJECT;
  s32 serial_number_;
  s32 list_number_;
  s32 object_number_ = 0;
  char short_name_[kShortNameLength + 1] = {};
  LISTELEMENT* self_;
  LISTELEMENT* previous_ = nullptr;
  LISTELEMENT* next_ = nullptr;
  LISTOBJECT* object_;
};

class LINKLIST {
 public:
  explicit LINKLIST(const char* name, EntryArena* arena = nullptr);
  ~LINKLIST();
  LINKLIST(const LINKLIST&) = delete;
  LINKLIST& operator=(const LINKLIST&) = delete;

  // Links object as the first element.
  void insert(LISTOBJECT* object);

  // Move the cursor and return the object there; null (and a null cursor) at the end of a walk.
  LISTOBJECT* first();
  LISTOBJECT* next();
  LISTOBJECT* last();
  LISTOBJECT* previous();
  LISTOBJECT* current() const;
  bool has_current() const { return cursor_ != nullptr; }

  // The cursor as a value that restore_cursor() puts back.
  LISTELEMENT* cursor() const { return cursor_; }
  void restore_cursor(LISTELEMENT* cursor) { cursor_ = cursor; }

  // Writes the list's name and a blank, then each element's short name, a blank and a line end.
  void write_names(const char* path) const;

  const char* name() const { return name_; }

 private:
  // Steps from `from` along step links to the first element holding an object.
  LISTOBJECT* walk(LISTELEMENT* from, LISTELEMENT* LISTELEMENT::*step);
  LISTELEMENT* NewElement(LISTOBJECT* object);

  s32 serial_number_;
  EntryArena* arena_;
  char* name_;
  LINKLIST* self_;
  LISTELEMENT* sentinel_;
  LISTELEMENT* cursor_;
};
