// ScanLibrary: the record-by-record reading that verify and salvage share.
#include "engine/repair/library_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/password.h"
#include "engine/record/libdata.h"
#include "engine/record/record_io.h"

namespace {

constexpr std::int64_t kChunk = 1 << 16;

// Makes entry a fresh one. Copied from a blank entry, its strings and slot lists keep their room,
// so that reading one record after another into it allocates nothing.
void Renew(ScannedEntry* entry) {
  static const ScannedEntry blank;
  *entry = blank;
}

class Scanner {
 public:
  Scanner(FIO* file, std::int64_t limit) : file_(file), limit_(limit) {}

  // Reads the record whose entry header stands at `at`. Records read one behind the other share
  // one reader, whose blocks grow to a mebibyte: a few large reads for the whole file, not one or
  // two small ones per entry.
  RecordFault Read(std::int64_t at, ScannedEntry* out) {
    Renew(out);
    out->offset = at;
    if (!reader_ || !reader_->ok() || reader_->position() != at) reader_.emplace(file_, at, limit_);
    RecordReader& in = *reader_;
    RecordFault fault = ReadRecord(in, Strictness::kTolerant, out);
    out->end = in.position();
    return fault;
  }

  // The next position at or after from where a whole entry stands whose offset field holds its
  // own position; -1 when there is none.
  std::int64_t FindNext(std::int64_t from, ScannedEntry* out) {
    std::vector<unsigned char> block(static_cast<std::size_t>(kChunk + kEntryHeaderSize));
    for (std::int64_t start = from; start + kEntryHeaderSize <= limit_; start += kChunk) {
      std::int64_t wanted = std::min<std::int64_t>(kChunk + kEntryHeaderSize, limit_ - start);
      if (!file_->Seek(start) || file_->Read(block.data(), static_cast<s32>(wanted)) != wanted) {
        return -1;
      }
      for (std::int64_t i = 0; i < kChunk && i + kEntryHeaderSize <= wanted; ++i) {
        const unsigned char* at = block.data() + i;
        if (GetS32(at + 4) != start + i || !KnownEntryCodes(GetS16(at), GetS16(at + 2))) {
          continue;
        }
        if (Read(start + i, out) == RecordFault::kNone) return start + i;
      }
    }
    return -1;
  }

 private:
  FIO* file_;
  std::int64_t limit_;
  std::optional<RecordReader> reader_;
};

void ReadHeader(FIO& file, LibraryScan& scan) {
  unsigned char bytes[kLibraryHeaderSize];
  if (scan.file_length < kLibraryHeaderSize || !file.Seek(0) ||
      file.Read(bytes, kLibraryHeaderSize) != kLibraryHeaderSize) {
    scan.header_faults.push_back("the file is shorter than a library header");
    scan.first_entry = kLibraryHeaderSize;
    return;
  }
  scan.header_read = true;
  scan.header = LibraryHeader::Decode(bytes);
  const LibraryHeader& h = scan.header;
  std::vector<std::string>& faults = scan.header_faults;
  if (!h.HasSignature()) faults.push_back("no library signature");
  std::int64_t name_bytes = std::int64_t{h.header_length} - kLibraryHeaderSize;
  if (name_bytes < 1 || name_bytes > kMaxLibraryName + 1 || h.header_length > scan.file_length) {
    faults.push_back("header length " + std::to_string(h.header_length) + " does not fit");
    scan.first_entry = kLibraryHeaderSize;
  } else {
    std::string name(static_cast<std::size_t>(name_bytes), '\0');
    if (file.Read(name.data(), static_cast<s32>(name_bytes)) != name_bytes || name.back() != '\0') {
      faults.push_back("the library name is not ended by a NUL byte");
    }
    scan.name = name.c_str();
    scan.first_entry = h.header_length;
  }
  if (h.active_entries < 0 || h.deleted_entries < 0) faults.push_back("negative entry counts");
  if (!h.HasPlausibleMaxima()) faults.push_back("implausible limits");
  if (h.highest_group < 0 || h.highest_class < 0) faults.push_back("negative highest numbers");
  scan.header_sound = faults.empty();
}

// The record taken last, as a lookup would find the description or the password.
void NoteDataItem(const ScannedEntry& entry, LibraryScan& scan) {
  if (entry.header.type != kTypeData || !entry.IsActive()) return;
  if (entry.name == kDescriptionItem) scan.description_item = entry;
  if (entry.name == kPasswordItem) scan.password_item = entry;
}

// Reads the records one behind the other, each handed to take; behind a record that cannot be
// read, the scan goes on at the next whole entry.
void ReadEntries(Scanner& scanner, LibraryScan& scan, const ScanTaker& take) {
  std::int64_t at = scan.first_entry;
  std::int64_t index = 0;
  bool followed = scan.header_sound;  // the header's count tells where the library ends
  scan.end = scan.first_entry;
  if (!scan.header_sound) {
    ScannedEntry first;
    at = scanner.FindNext(at, &first);
    if (at < 0) at = scan.file_length;
  }
  ScannedEntry entry;  // one for every record: its strings keep their room
  while (at < scan.file_length) {
    if (followed && index == scan.CountedEntries()) {
      ScannedEntry behind;
      if (scanner.Read(at, &behind) == RecordFault::kNone && behind.OffsetMatches()) {
        scan.trailing_entry = at;
      }
      break;
    }
    RecordFault fault = scanner.Read(at, &entry);
    if (fault == RecordFault::kNone) {
      entry.index = index++;
      at = scan.end = entry.end;
      ++scan.entries_taken;
      NoteDataItem(entry, scan);
      take(scan, entry);
      continue;
    }
    ScannedEntry next;
    ScanGap gap{at, index++, fault, scanner.FindNext(at + 1, &next)};
    scan.gaps.push_back(gap);
    followed = false;
    if (gap.resumed_at < 0) break;
    at = gap.resumed_at;
  }
}

}  // namespace

const ScannedEntry* LibraryScan::DataItem(const char* wanted) const {
  const std::optional<ScannedEntry>& item =
      std::strcmp(wanted, kPasswordItem) == 0 ? password_item : description_item;
  return item && item->name == wanted ? &*item : nullptr;
}

std::string LibraryScan::StoredPassword() const {
  const ScannedEntry* item = DataItem(kPasswordItem);
  return item == nullptr ? std::string() : PasswordInValue(item->text.c_str());
}

bool LibraryScan::PasswordDamaged() const {
  const ScannedEntry* item = DataItem(kPasswordItem);
  return item != nullptr && !item->ChecksumMatches();
}

LibraryScan ScanLibrary(const char* path, const ScanTaker& take) {
  LibraryScan scan;
  FIO file(path, "rb");
  if (!file.IsOpen()) return scan;
  scan.opened = true;
  // Offsets are s32: nothing past that limit can belong to a library.
  scan.file_length = std::min<std::int64_t>(file.Length(), INT32_MAX);
  ReadHeader(file, scan);
  Scanner scanner(&file, scan.file_length);
  ReadEntries(scanner, scan, take);
  return scan;
}

bool ReadScannedData(FIO* file, const ScannedEntry& version,
                     const std::function<bool(const char*, std::size_t)>& sink) {
  std::int64_t remaining = version.version.length;
  if (!file->Seek(version.offset + kVersionDataOffset)) return false;
  std::vector<char> buffer(static_cast<std::size_t>(std::min(remaining, kChunk)));
  while (remaining > 0) {
    s32 chunk = static_cast<s32>(
        std::min(remaining, static_cast<std::int64_t>(buffer.size())));
    if (file->Read(buffer.data(), chunk) != chunk || !sink(buffer.data(), chunk)) return false;
    remaining -= chunk;
  }
  return true;
}
