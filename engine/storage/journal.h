// The rollback journal of one change to a library file: NAME-journal beside the file itself (NAME
// with its symbolic links followed, so that every name of the library finds one journal). It is
// written in two parts, each closed by a hash of every byte before it. The first, written and
// synced (with its folder) before the change appends anything, holds the library's length and a
// hash of its head (its first bytes) before the change; the second, written and synced before the
// change overwrites anything, holds the library's length after the change and, for every region
// it overwrites, the bytes that stood there and the bytes that will stand there.
//
// A journal that no live writer holds is hot: the change it belongs to may have stopped halfway,
// and rolling it back puts the library as it was. It is rolled back only onto the library it was
// written for, in a state its change can have left (Fit): with the second part, a length between
// the two lengths, every byte of every region as it stood before or as it will stand, and the head
// as it stood once the regions are put back; without it, a length not below the length before and
// the head as it stood. A journal of another file (a backup put back under the name, a journal
// copied or linked here) fails that test, and so does a damaged one whose rollback would not give
// the state before exactly. The library's identity (device and inode) is not part of the test: a
// library copied together with its journal is still mended.
//
// A journal whose first part is torn (a crash while it was written, before it was synced) is
// ignored: the library was not touched yet. A torn second part counts as absent, provided the head
// is still the one before: nothing was overwritten yet, and the length is put back.
//
// Layout, little-endian: "POMJRNL2", s64 length before, u32 head size, u64 head hash, u64 hash;
// then s64 length after, u32 region count, per region s64 offset, u32 byte count, the bytes before
// and the bytes after, u64 hash. Hashes are FNV-1a.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/file_system.h"

struct JournalRegion {
  std::int64_t offset = 0;
  std::string before;  // as the bytes stood before the change
  std::string after;   // as the change leaves them
};

struct JournalContent {
  std::int64_t length_before = 0;
  std::uint32_t head_size = 0;
  std::uint64_t head_hash = 0;
  bool has_regions = false;    // the second part is whole
  bool regions_begun = false;  // bytes stand behind the first part, whole or not
  std::int64_t length_after = 0;
  std::vector<JournalRegion> regions;
};

enum class JournalState {
  kAbsent,
  kUnreadable,  // a file under the name that cannot be read, or is no regular file
  kLink,        // a symbolic link under the name: no program makes one
  kTorn,        // the first part is not whole
  kWhole,
};

// Whether a journal can be rolled back onto the library's bytes as they stand.
enum class JournalFit {
  kFits,
  kForeign,  // the library is not in a state this journal's change can have left
  kDamaged,  // the second part is begun but not whole, and the head was overwritten
};

// How many of the library's first bytes the journal's head hash covers (fewer in a shorter file).
constexpr std::int64_t kJournalHeadBytes = 512;

std::string JournalPathOf(const std::string& library_path);

// The first part, for the length and head before; then the second, for the regions.
std::string EncodeJournalStart(std::int64_t length_before, const std::string& head);
std::string EncodeJournalRegions(const std::string& start, std::int64_t length_after,
                                 const std::vector<JournalRegion>& regions);
// kWhole and the content (without regions when the second part is missing or torn), or kTorn
// when the first part is not whole.
JournalState DecodeJournal(const std::string& bytes, JournalContent* content);

// Reads the journal at path through the engine's file seam; identity receives the file's.
JournalState ReadJournal(const std::string& path, JournalContent* content,
                         FileIdentity* identity = nullptr);

JournalFit FitOf(FileStream& library, const JournalContent& content);

// Cuts the file to its length before, puts the regions back where they differ and, when sync,
// syncs it. True when every step succeeded.
bool RollBack(FileStream& library, const JournalContent& content, bool sync);

// Moves the journal at path to the first free name of path.aside, path.aside-2, ... (and, when
// sync, makes that durable), so that it is kept but meets no library. False when it stays.
bool MoveJournalAside(const std::string& path, bool sync);
