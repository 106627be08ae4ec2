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
// before it ends (sizes are rounded up to the alignment), so ReleaseAll() can walk a chunk's
// blocks.

namespace {

// Chunks start small, so that a small library takes little memory, and double up to the largest;
// only a chunk sure to be filled asks the system for huge pages.
constexpr std::size_t kFirstChunkSize = std::size_t{64} << 10;
constexpr std::size_t kLargestChunkSize = std::size_t{4} << 20;
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kMostPromised = SIZE_MAX / 4;      // more would overflow a chunk's size
constexpr std::size_t kBlockHeader = 2 * sizeof(void*);  // size, then the guard word
static_assert(kBlockHeader % alignof(std::max_align_t) == 0);

std::size_t RoundedUp(std::size_t size, std::size_t unit = alignof(std::max_align_t)) {
  return (size + unit - 1) / unit * unit;
}

// capacity bytes of fresh, zeroed memory; null when the system has none. A chunk to be backed by
// huge pages starts on a huge page's boundary, so that each whole huge page of it can be one.
char* MapChunk(std::size_t capacity, bool huge) {
  std::size_t slack = huge ? kHugePageSize : 0;
  void* mapped =
      ::mmap(nullptr, capacity + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* base = static_cast<char*>(mapped);
  if (huge) {
    auto address = reinterpret_cast<std::uintptr_t>(base);
    std::size_t head = RoundedUp(address, kHugePageSize) - address;
    if (head != 0) ::munmap(base, head);
    if (slack - head != 0) ::munmap(base + head + capacity, slack - head);
    base += head;
    ::madvise(base, capacity, MADV_HUGEPAGE);
  }
  return base;
}

}  // namespace

EntryArena::~EntryArena() { ReleaseAll("LIBRARY", 60); }

inline EntryArena::Chunk& EntryArena::WithRoom(Kind kind, std::size_t needed, const char* module,
                                               int line) {
  std::size_t at = current_[kind];
  if (at != kNoChunk && chunks_[at].room() >= needed) [[likely]]
    return chunks_[at];
  return NewChunk(kind, needed, module, line);
}

EntryArena::Chunk& EntryArena::NewChunk(Kind kind, std::size_t needed, const char* module,
                                        int line) {
  std::size_t at = current_[kind];
  // What the objects still promised surely take (this one included, when it is an object), in
  // whole huge pages where that is one or more: the rest comes in the next promised chunk.
  std::size_t promised =
      objects_promised_ > kMostPromised / std::max<std::size_t>(smallest_promised_, 1)
          ? kMostPromised
          : objects_promised_ * smallest_promised_;
  promised -= promised % (promised >= kHugePageSize ? kHugePageSize : kPageSize);
  bool shared = promised >= needed && promised >= kFirstChunkSize;
  std::size_t capacity = promised;
  if (!shared) {
    capacity =
        at == kNoChunk ? kFirstChunkSize : std::min(2 * chunks_[at].capacity, kLargestChunkSize);
    capacity = RoundedUp(std::max(needed, capacity), kPageSize);
  }
  // Fresh pages come zeroed from the system, so a chunk costs no pass to clear it.
  char* base = MapChunk(capacity, shared && capacity >= kHugePageSize);
  if (base == nullptr) OutOfMemory(module, line);
  // A promised chunk is filled, so its pages are all made at once: one call instead of a fault
  // for each page on first touch (a kernel that does not know the advice faults them as before).
  if (shared) ::madvise(base, capacity, MADV_POPULATE_WRITE);
  at = chunks_.size();
  chunks_.push_back(Chunk{base, 0, capacity, capacity});
  current_[kind] = at;
  if (shared) current_[kBlocks] = current_[kObjects] = at;
  return chunks_[at];
}

void* EntryArena::Allocate(const char* module, int line, std::size_t size) {
  if (size > SIZE_MAX / 2) OutOfMemory(module, line);
  std::size_t needed = kBlockHeader + RoundedUp(size);
  Chunk& chunk = WithRoom(kBlocks, needed, module, line);
  char* block = chunk.base + chunk.blocks_end;
  chunk.blocks_end += needed;
  std::memcpy(block, &size, sizeof size);
  SetGuard(block + kBlockHeader - kGuardSize);
  return block + kBlockHeader;
}

void* EntryArena::AllocateObject(const char* module, int line, std::size_t size) {
  if (size > SIZE_MAX / 2) OutOfMemory(module, line);
  std::size_t needed = RoundedUp(size, kObjectAlignment);
  Chunk& chunk = WithRoom(kObjects, needed, module, line);
  chunk.objects_start -= needed;
  if (objects_promised_ != 0) --objects_promised_;
  return chunk.base + chunk.objects_start;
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
    for (std::size_t at = 0; at < chunk.blocks_end;) {
      char* block = chunk.base + at;
      std::size_t size;
      std::memcpy(&size, block, sizeof size);
      if (!GuardHolds(block + kBlockHeader - kGuardSize) ||
          size > chunk.blocks_end - at - kBlockHeader) {
        BadRelease(module, line);
      }
      at += kBlockHeader + RoundedUp(size);
    }
  }
  for (const Chunk& chunk : chunks_) ::munmap(chunk.base, chunk.capacity);
  chunks_.clear();
  current_[kBlocks] = current_[kObjects] = kNoChunk;
  objects_promised_ = 0;
}
