/*
 * Keeps an undo record of a change to a library file and uses it to put the old bytes back. The
 * encoders build a start part and then a regions part, each closed by a hash. Reading goes the
 * other way: the journal is decoded, FitOf compares its content with the library, and RollBack
 * restores the old length and bytes. FitOf writes nothing, so it can be asked before RollBack
 * changes the library.
 */
#include "engine/storage/journal.h"

#include <cstring>

namespace {

constexpr char kMagic[] = "POMJRNL2";
constexpr std::size_t kMagicSize = 8;

void PutU64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t Fnv1a(const char* bytes, std::size_t count) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Reads little-endian fields from a byte string, failing for good at its end.
class Fields {
 public:
  Fields(const std::string& bytes, std::size_t end) : bytes_(bytes), end_(end) {}
  bool Take(std::size_t count, const char** at) {
    // position_ never passes end_, so the subtraction cannot wrap, as adding a huge count to
    // position_ could.
    if (!ok_ || end_ - position_ < count) return ok_ = false;
    *at = bytes_.data() + position_;
    position_ += count;
    return true;
  }
  bool U64(std::uint64_t* value) { return Little(8, value); }
  bool U32(std::uint32_t* value) {
    std::uint64_t wide = 0;
    if (!Little(4, &wide)) return false;
    *value = static_cast<std::uint32_t>(wide);
    return true;
  }
  bool AtEnd() const { return ok_ && position_ == end_; }
  // The hash of every byte up to back bytes before the position.
  std::uint64_t HashBefore(std::size_t back) const {
    // Called right after a stored hash was read, with back 8 to leave that hash out: at the end of
    // the 36-byte start it covers the first 28 bytes.
    return Fnv1a(bytes_.data(), position_ - back);
  }

 private:
  // The next count bytes as a number, least significant first.
  bool Little(int count, std::uint64_t* value) {
    const char* at = nullptr;
    if (!Take(static_cast<std::size_t>(count), &at)) return false;
    *value = 0;
    for (int i = 0; i < count; ++i) {
      *value |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
    }
    return true;
  }

  const std::string& bytes_;
  std::size_t end_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

// Writes the bytes before back where they differ from the file's, so that putting back a change
// that never reached the file writes nothing.
bool PutBack(FileStream& library, const JournalRegion& region) {
  std::string stored(region.before.size(), '\0');
  std::size_t got = library.ReadAt(region.offset, stored.data(), stored.size());
  if (got == stored.size() && stored == region.before) {
    return true;
  }
  return library.WriteAt(region.offset, region.before.data(), region.before.size()) ==
         region.before.size();
}

// count bytes of the library from offset; false when fewer stand there. Past the stream's buffer:
// many small regions spread over a large file would each refill a whole buffer.
bool ReadAt(FileStream& library, std::int64_t offset, std::size_t count, std::string* bytes) {
  bytes->assign(count, '\0');
  return library.ReadAt(offset, bytes->data(), count) == count;
}

// Every byte of the region as it stood or as the change leaves it; the head, when it overlaps,
// gets the bytes before.
bool RegionFits(FileStream& library, const JournalRegion& region, std::string* head) {
  std::string stored;
  if (!ReadAt(library, region.offset, region.before.size(), &stored)) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Judged byte by byte, because an interrupted write may have left a mixture: with AB before
    // and XY after, AY passes and AZ fails.
    if (stored[i] != region.before[i] && stored[i] != region.after[i]) return false;
    std::size_t at = static_cast<std::size_t>(region.offset) + i;
    if (at < head->size()) (*head)[at] = region.before[i];
  }
  return true;
}

}  // namespace

std::string JournalPathOf(const std::string& library_path) {
  // Following links first gives a library one journal name, whether it is reached directly or
  // through a symbolic link.
  return CurrentFileSystem()->ResolveLinks(library_path.c_str()) + "-journal";
}

std::string EncodeJournalStart(std::int64_t length_before, const std::string& head) {
  std::string out(kMagic, kMagicSize);
  PutU64(out, static_cast<std::uint64_t>(length_before));
  PutU32(out, static_cast<std::uint32_t>(head.size()));
  PutU64(out, Fnv1a(head.data(), head.size()));
  PutU64(out, Fnv1a(out.data(), out.size()));
  return out;
}

std::string EncodeJournalRegions(const std::string& start, std::int64_t length_after,
                                 const std::vector<JournalRegion>& regions) {
  // Working on a copy of start makes the closing hash cover it too, so the regions do not check
  // out behind a different start; only the bytes after start are returned.
  std::string out = start;
  PutU64(out, static_cast<std::uint64_t>(length_after));
  PutU32(out, static_cast<std::uint32_t>(regions.size()));
  for (const JournalRegion& region : regions) {
    PutU64(out, static_cast<std::uint64_t>(region.offset));
    // One size serves both strings, so after must be as long as before, or the reader would lose
    // its place.
    PutU32(out, static_cast<std::uint32_t>(region.before.size()));
    out += region.before;
    out += region.after;
  }
  PutU64(out, Fnv1a(out.data(), out.size()));
  return out.substr(start.size());
}

// kTorn means the start itself is broken, and content is then left untouched. A bad regions part
// still gives kWhole, with has_regions false and whatever was parsed of it thrown away.
JournalState DecodeJournal(const std::string& bytes, JournalContent* content) {
  Fields in(bytes, bytes.size());
  const char* magic = nullptr;
  std::uint64_t length = 0;
  std::uint32_t head_size = 0;
  std::uint64_t head_hash = 0;
  std::uint64_t hash = 0;
  if (!in.Take(kMagicSize, &magic) || std::memcmp(magic, kMagic, kMagicSize) != 0 ||
      !in.U64(&length) || !in.U32(&head_size) || !in.U64(&head_hash) || !in.U64(&hash) ||
      hash != in.HashBefore(8) || static_cast<std::int64_t>(length) < 0) {
    return JournalState::kTorn;
  }
  *content = JournalContent{};
  content->length_before = static_cast<std::int64_t>(length);
  content->head_size = head_size;
  content->head_hash = head_hash;
  content->regions_begun = !in.AtEnd();
  std::vector<JournalRegion> regions;
  std::uint64_t length_after = 0;
  std::uint32_t count = 0;
  if (!in.U64(&length_after) || !in.U32(&count)) return JournalState::kWhole;
  // count is used before the closing hash has confirmed it, so no memory is reserved by it; a
  // wrong, huge count ends when the bytes run out, as each round takes at least 12.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    const char* before = nullptr;
    const char* after = nullptr;
    if (!in.U64(&offset) || !in.U32(&size) || !in.Take(size, &before) || !in.Take(size, &after) ||
        static_cast<std::int64_t>(offset) < 0) {
      return JournalState::kWhole;
    }
    regions.push_back(
        {static_cast<std::int64_t>(offset), std::string(before, size), std::string(after, size)});
  }
  if (in.U64(&hash) && hash == in.HashBefore(8) && in.AtEnd()) {
    content->has_regions = true;
    content->length_after = static_cast<std::int64_t>(length_after);
    content->regions = std::move(regions);
  }
  return JournalState::kWhole;
}

JournalState ReadJournal(const std::string& path, JournalContent* content, FileIdentity* identity) {
  FileSystem& files = *CurrentFileSystem();
  std::unique_ptr<FileStream> file = files.Open(path.c_str(), "rb");
  if (file == nullptr) {
    return files.Examine(path.c_str()) == FileKind::kMissing ? JournalState::kAbsent
                                                             : JournalState::kUnreadable;
  }
  if (files.Examine(path.c_str()) == FileKind::kLink) return JournalState::kLink;
  if (identity != nullptr) *identity = file->Status().identity;
  std::string bytes;
  char block[1 << 14];
  for (std::size_t got; (got = file->Read(block, sizeof block)) > 0;) bytes.append(block, got);
  if (file->HasError()) return JournalState::kUnreadable;
  return DecodeJournal(bytes, content);
}

JournalFit FitOf(FileStream& library, const JournalContent& content) {
  std::int64_t length = library.Size();
  std::string head;
  // With length_before 1000 and length_after 1200, a length from 1000 to 1200 fits; without
  // regions anything from 1000 up does. The head size is checked before ReadAt allocates that
  // much.
  bool fits =
      length >= content.length_before && (!content.has_regions || length <= content.length_after) &&
      content.head_size <= kJournalHeadBytes && ReadAt(library, 0, content.head_size, &head);
  for (const JournalRegion& region : content.regions) {
    fits = fits && RegionFits(library, region, &head);
  }
  // By now head holds its bytes from before the change, so the hash matches even if a region
  // overwrote part of the head.
  if (fits && Fnv1a(head.data(), head.size()) == content.head_hash) return JournalFit::kFits;
  // Without the regions a changed head cannot be put back for the comparison, so a mismatch does
  // not prove the library foreign.
  return content.regions_begun && !content.has_regions ? JournalFit::kDamaged
                                                       : JournalFit::kForeign;
}

bool RollBack(FileStream& library, const JournalContent& content, bool sync) {
  // Cutting first drops what a failed write left buffered; the regions all lie before the cut.
  bool ok = library.Truncate(content.length_before);
  // An earlier failed write may have left the indicator set; cleared here, it speaks only for the
  // writes below when it is tested after the flush.
  library.ClearError();
  for (const JournalRegion& region : content.regions) ok = ok && PutBack(library, region);
  ok = ok && library.Flush() && !library.HasError();
  if (ok && sync) ok = library.Sync();
  return ok;
}

bool MoveJournalAside(const std::string& path, bool sync) {
  FileSystem& files = *CurrentFileSystem();
  constexpr int kAsideNames = 100;
  for (int n = 1; n <= kAsideNames; ++n) {
    std::string aside = path + ".aside" + (n == 1 ? "" : "-" + std::to_string(n));
    // Replace would overwrite a file of that name, so a taken name is passed over: .aside, then
    // .aside-2, up to .aside-100.
    if (files.Examine(aside.c_str()) != FileKind::kMissing) continue;
    // The first free name is the only one tried. With sync, false can also mean that the rename
    // took place but the folder could not be synced.
    return files.Replace(path.c_str(), aside.c_str()) &&
           (!sync || files.SyncFolderOf(aside.c_str()));
  }
  return false;
}
