/*
 * Puts a word holding its own address in front of each block and compares it again on release.
 * Failures leave through Fatal(), which ends the process, so callers of GuardedAllocate() need no
 * null check.
 */
#include "guarded_alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front_end.h"

namespace {

constexpr std::size_t kGuardSize = sizeof(void*);

[[noreturn]] void Fatal(const char* module, int line, const char* what, bool report_memory) {
  char text[160];
  // what is the format itself and must take a string, then an int; a longer result is cut at 159
  // characters.
  std::snprintf(text, sizeof text, what, module, line);
  EndWithFatalError(text, report_memory);
}

}  // namespace

void* GuardedAllocate(const char* module, int line, std::size_t size) {
  // A size near SIZE_MAX would wrap to a tiny block once the guard is added, so it counts as out
  // of memory. Size 0 still yields a block, the guard alone.
  void* raw = size > SIZE_MAX - kGuardSize ? nullptr : std::malloc(size + kGuardSize);
  if (raw == nullptr) Fatal(module, line, " %s [%d] Insufficent memory ", true);
  std::memcpy(raw, &raw, kGuardSize);
  return static_cast<char*>(raw) + kGuardSize;
}

void GuardedRelease(const char* module, int line, void* block) {
  if (block == nullptr) return;
  void* guard_address = static_cast<char*>(block) - kGuardSize;
  void* stored;
  std::memcpy(&stored, guard_address, kGuardSize);
  if (stored != guard_address) Fatal(module, line, " %s [%d] Bad De-Allocate", false);
  std::free(guard_address);
}

void ReportMissingObject(const char* module, int line) {
  Fatal(module, line, " %s [%d] Bad Object", true);
}

char* GuardedCopy(const char* module, int line, const char* text) {
  if (text == nullptr) return nullptr;
  std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(GuardedAllocate(module, line, size));
  std::memcpy(copy, text, size);
  return copy;
}
