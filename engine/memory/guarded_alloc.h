// The guarded allocator. Every string and array of the engine is a guarded block: a pointer-sized
// guard word in front of the caller's bytes holds the address of the guard word itself. Releasing
// a pointer whose guard does not hold that address is a fatal error, as is running out of memory.
//
// module names the calling source module ("LIBRARY", "LIBCLASS" or "RZLIST"); line identifies the
// call site. Both appear in the diagnostic.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Returns size bytes behind a guard word. Out of memory: fatal " %s [%d] Insufficent memory ".
void* GuardedAllocate(const char* module, int line, std::size_t size);

// Frees a block from GuardedAllocate. Null is ignored. Any other pointer, or a block whose guard
// was overwritten: fatal " %s [%d] Bad De-Allocate".
void GuardedRelease(const char* module, int line, void* block);

// For a constructor that produced no object: fatal " %s [%d] Bad Object".
[[noreturn]] void ReportMissingObject(const char* module, int line);

// A guarded copy of text (null gives null).
char* GuardedCopy(const char* module, int line, const char* text);

// Constructs a T on the heap; a failed allocation is the fatal "Bad Object".
template <class T, class... Args>
T* MakeObject(const char* module, int line, Args&&... args) {
  T* object = new (std::nothrow) T(static_cast<Args&&>(args)...);
  if (object == nullptr) ReportMissingObject(module, line);
  return object;
}

// Guarded blocks for what lives and dies with one owner: an open library's entries, their strings
// and arrays, and its list elements. Blocks are carved one behind the other from large chunks and
// are all given back at once, so that closing a library of many entries costs no call to free
// each. Every block keeps its guard word, and ReleaseAll() checks each of them before the memory
// goes: a damaged guard is the fatal " %s [%d] Bad De-Allocate" with ReleaseAll()'s module and
// line. Out of memory is the fatal " %s [%d] Insufficent memory ", as for GuardedAllocate.
//
// Objects made here (Make()) are never destroyed one by one: their destructors do not run, so only
// objects whose destruction frees nothing but arena memory belong here. They are not guarded
// blocks (no string or array of the engine is one of them, and none is ever released alone), so
// they take no guard word and no size: a library's entry objects lie one behind the other in
// chunks of their own.
class EntryArena {
 public:
  EntryArena() = default;
  ~EntryArena();
  EntryArena(const EntryArena&) = delete;
  EntryArena& operator=(const EntryArena&) = delete;

  // size bytes behind a guard word, aligned for any object, all 0.
  void* Allocate(const char* module, int line, std::size_t size);
  // A guarded copy of text (null gives an empty text).
  char* Copy(const char* module, int line, const char* text);
  // A T constructed in the arena's object chunks.
  template <class T, class... Args>
  T* Make(const char* module, int line, Args&&... args) {
    static_assert(alignof(T) <= kObjectAlignment);
    return new (AllocateObject(module, line, sizeof(T))) T(static_cast<Args&&>(args)...);
  }
  // Checks every block's guard, then frees all of them; the arena is empty and usable again.
  void ReleaseAll(const char* module, int line);

 private:
  static constexpr std::size_t kObjectAlignment = alignof(void*);
  struct Chunk {
    char* base;
    std::size_t used;
    std::size_t capacity;
  };
  // size bytes, all 0, for an object.
  void* AllocateObject(const char* module, int line, std::size_t size);
  // needed bytes behind the last used ones of chunks, in a new chunk when the last has no room.
  static char* Carve(std::vector<Chunk>& chunks, std::size_t needed, const char* module, int line);

  std::vector<Chunk> chunks_;         // guarded blocks, each behind its size and guard word
  std::vector<Chunk> object_chunks_;  // objects, one behind the other
};
