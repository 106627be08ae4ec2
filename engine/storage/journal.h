// The rollback journal of one change to a library file: NAME-journal in the library's folder. It
// is written in two parts, each closed by a hash of every byte before it. The first, written
// before the change appends anything, holds the library's length before the change; the second,
// written and synced before the change overwrites anything, holds the bytes that stood in every
// region it overwrites. A journal that no live writer holds is hot: the change it belongs to may
// have stopped halfway, and rolling it back puts the library as it was. A journal whose first part
// is torn (a crash while it was written) is ignored: the library was not touched yet. A torn
// second part counts as absent: nothing was overwritten yet, and the length is put back.
//
// Layout, little-endian: "POMJRNL1", s64 length before, u64 hash; then u32 region count, per
// region s64 offset, u32 byte count and the bytes, u64 hash. Hashes are FNV-1a.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/file_system.h"

struct JournalRegion {
  std::int64_t offset = 0;
  std::string bytes;  // as they stood before the change
};

struct JournalContent {
  std::int64_t length_before = 0;
  std::vector<JournalRegion> regions;
};

enum class JournalState { kAbsent, kTorn, kWhole };

std::string JournalPathOf(const std::string& library_path);

// The first part, for the length before; then the second, for the regions.
std::string EncodeJournalStart(std::int64_t length_before);
std::string EncodeJournalRegions(const std::string& start,
                                 const std::vector<JournalRegion>& regions);
// kWhole and the content (without regions when the second part is missing or torn), or kTorn
// when the first part is not whole.
JournalState DecodeJournal(const std::string& bytes, JournalContent* content);

// Reads the journal at path through the engine's file seam.
JournalState ReadJournal(const std::string& path, JournalContent* content);

// Cuts the file to its length before, puts the regions back (the last written first, so that
// overlapping regions end as they began) and, when sync, syncs it. True when every step succeeded.
bool RollBack(FileStream& library, const JournalContent& content, bool sync);
