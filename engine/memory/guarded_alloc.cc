#include "engine/memory/guarded_alloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/front_end.h"

namespace {

constexpr std::size_t kGuardSize = sizeof(void*);

[[noreturn]] void Fatal(const char* module, int line, const char* what, bool report_memory) {
  char text[160];
  std::snprintf(text, sizeof text, what, module, line);
  EndWithFatalError(text, report_memory);
}

[[noreturn]] void OutOfMemory(const char* module, int line) {
  Fatal(module, line, " %s [%d] Insufficent memory ", true);
}

[[noreturn]] void BadRelease(const char* module, int line) {
  Fatal(module, line, " %s [%d] Bad De-Allocate", false);
}

void SetGuard(void* guard_address) { std::memcpy(guard_address, &guard_address, kGuardSize); }

bool GuardHolds(void* guard_address) {
  void* stored;
  std::memcpy(&stored, guard_address, kGuardSize);
  return stored == guard_address;
}

}  // namespace

void* GuardedAllocate(const char* module, int line, std::size_t size) {
  void* raw = size > SIZE_MAX - kGuardSize ? nullptr : std::malloc(size + kGuardSize);
  if (raw == nullptr) OutOfMemory(module, line);
  SetGuard(raw);
  return static_cast<char*>(raw) + kGuardSize;
}

void GuardedRelease(const char* module, int line, void* block) {
  if (block == nullptr) return;
  void* guard_address = static_cast<char*>(block) - kGuardSize;
  if (!GuardHolds(guard_address)) BadRelease(module, line);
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

// --- EntryArena ---------------------------------------------------------------------------------
//
// A block is its size, the guard word and the caller's bytes, each block starting where the one
// before it ends (sizes are rounded up to the alignment), so ReleaseAll() can walk a chunk.

namespace {

// Chunks start small, so that a small library takes little memory, and double up to the largest,
// which the system may back with huge pages, so that a large library costs few page faults.
constexpr std::size_t kFirstChunkSize = std::size_t{64} << 10;
constexpr std::size_t kLargestChunkSize = std::size_t{4} << 20;
constexpr std::size_t kBlockHeader = 2 * sizeof(void*);  // size, then the guard word
static_assert(kBlockHeader % alignof(std::max_align_t) == 0);

std::size_t RoundedUp(std::size_t size) {
  constexpr std::size_t kAlign = alignof(std::max_align_t);
  return (size + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

EntryArena::~EntryArena() { ReleaseAll("LIBRARY", 60); }

char* EntryArena::Carve(std::vector<Chunk>& chunks, std::size_t needed, const char* module,
                        int line) {
  if (chunks.empty() || chunks.back().capacity - chunks.back().used < needed) {
    // Fresh pages come zeroed from the system, so a chunk costs no pass to clear it.
    std::size_t usual =
        chunks.empty() ? kFirstChunkSize : std::min(2 * chunks.back().capacity, kLargestChunkSize);
    std::size_t capacity = std::max(needed, usual);
    void* mapped =
        ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) OutOfMemory(module, line);
    if (capacity >= kLargestChunkSize) ::madvise(mapped, capacity, MADV_HUGEPAGE);
    chunks.push_back(Chunk{static_cast<char*>(mapped), 0, capacity});
  }
  Chunk& chunk = chunks.back();
  char* carved = chunk.base + chunk.used;
  chunk.used += needed;
  return carved;
}

void* EntryArena::Allocate(const char* module, int line, std::size_t size) {
  if (size > SIZE_MAX / 2) OutOfMemory(module, line);
  char* block = Carve(chunks_, kBlockHeader + RoundedUp(size), module, line);
  std::memcpy(block, &size, sizeof size);
  SetGuard(block + kBlockHeader - kGuardSize);
  return block + kBlockHeader;
}

void* EntryArena::AllocateObject(const char* module, int line, std::size_t size) {
  if (size > SIZE_MAX / 2) OutOfMemory(module, line);
  return Carve(object_chunks_, (size + kObjectAlignment - 1) / kObjectAlignment * kObjectAlignment,
               module, line);
}

char* EntryArena::Copy(const char* module, int line, const char* text) {
  if (text == nullptr) text = "";
  std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Allocate(module, line, size));
  std::memcpy(copy, text, size);
  return copy;
}

void EntryArena::ReleaseAll(const char* module, int line) {
  for (const Chunk& chunk : chunks_) {
    for (std::size_t at = 0; at < chunk.used;) {
      char* block = chunk.base + at;
      std::size_t size;
      std::memcpy(&size, block, sizeof size);
      if (!GuardHolds(block + kBlockHeader - kGuardSize) || size > chunk.used - at - kBlockHeader) {
        BadRelease(module, line);
      }
      at += kBlockHeader + RoundedUp(size);
    }
  }
  for (std::vector<Chunk>* chunks : {&chunks_, &object_chunks_}) {
    for (const Chunk& chunk : *chunks) ::munmap(chunk.base, chunk.capacity);
    chunks->clear();
  }
}
