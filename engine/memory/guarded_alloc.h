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
// they take no guard word and no size: they lie one behind the other from the far end of a chunk
// downwards, as blocks do upwards from its near end, and ReleaseAll() walks the blocks alone.
//
// Memory comes from the system in chunks: a fresh page costs a fault on first touch, and many
// small pages cost far more than a few huge ones, but a huge page is resident whole once touched.
// So a chunk takes huge pages only when it is sure to be filled: an owner that knows how many
// objects it is about to make says so (Expect()), and while that promise lasts each new chunk
// holds what the objects still promised surely fill, for blocks and objects alike, and is full
// where the two meet, so its pages are made at once, not one fault at a time. A large library's
// entries thus take huge pages from the first on, and no more memory is resident than they use.
// Any other chunk holds blocks only or objects only, in small pages made as they are touched.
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
  // A T constructed in the arena, behind no guard word.
  template <class T, class... Args>
  T* Make(const char* module, int line, Args&&... args) {
    static_assert(alignof(T) <= kObjectAlignment);
    return new (AllocateObject(module, line, sizeof(T))) T(static_cast<Args&&>(args)...);
  }
  // Promises that at least count more objects, each of at least smallest_size bytes, are about
  // to be made (by Make()); the promise ends with them, or with ReleaseAll().
  void Expect(std::size_t count, std::size_t smallest_size) {
    objects_promised_ = count;
    smallest_promised_ = smallest_size;
  }
  // Checks every block's guard, then frees all of them; the arena is empty and usable again.
  void ReleaseAll(const char* module, int line);

 private:
  static constexpr std::size_t kObjectAlignment = alignof(void*);
  // Blocks lie in [base, blocks_end), objects in [objects_start, capacity).
  struct Chunk {
    char* base;
    std::size_t blocks_end;
    std::size_t objects_start;
    std::size_t capacity;
    std::size_t room() const { return objects_start - blocks_end; }
  };
  enum Kind { kBlocks, kObjects };
  static constexpr std::size_t kNoChunk = static_cast<std::size_t>(-1);
  // size bytes, all 0, for an object.
  void* AllocateObject(const char* module, int line, std::size_t size);
  // The chunk that takes what kind asks for, with at least needed bytes of room: a new one
  // (NewChunk()) when it has not.
  Chunk& WithRoom(Kind kind, std::size_t needed, const char* module, int line);
  Chunk& NewChunk(Kind kind, std::size_t needed, const char* module, int line);

  std::vector<Chunk> chunks_;
  std::size_t current_[2] = {kNoChunk, kNoChunk};  // the chunk each kind is carved from
  std::size_t objects_promised_ = 0;               // by Expect(), and not made yet
  std::size_t smallest_promised_ = 0;
};
