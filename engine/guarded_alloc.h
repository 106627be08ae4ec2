// The guarded allocator. Every string and array of the engine is a guarded block: a pointer-sized
// guard word in front of the caller's bytes holds the address of the guard word itself. Releasing
// a pointer whose guard does not hold that address is a fatal error, as is running out of memory.
//
// module names the calling source module ("LIBRARY", "LIBCLASS" or "RZLIST"); line identifies the
// call site. Both appear in the diagnostic.
#pragma once

#include <cstddef>
#include <new>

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
