/*
 * Walks a library file record by record, without the engine, and reports whether its parts fit
 * together. ReadStoredLibrary loads the whole file, then sets separate cursors on the header
 * length, the counts, the name and the first entry. ReadRecordBody moves the entry cursor over
 * each body, and CheckCounts compares totals once the walk is done. A misfit is thrown as Damaged
 * and caught in ReadStoredLibrary, so the caller gets it as problem text, with consistent still
 * false and the entries read so far kept.
 */
#include "tests/hardening/stored_library.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

constexpr std::int64_t kHeaderSize = 64;
// The head of an entry is 2 + 2 + 4 + 4 = 12 bytes, and the fixed part of a version body is 107,
// so 119 in all.
constexpr std::int64_t kVersionHead = 12 + 107;
constexpr std::size_t kLongestString = 80;  // 79 characters and the NUL

struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads little-endian fields and NUL-ended strings, refusing to pass the end of the file.
class Cursor {
 public:
  Cursor(const std::string& bytes, std::int64_t position) : bytes_(bytes), position_(position) {}

  std::int64_t position() const { return position_; }
  std::int32_t S32() { return static_cast<std::int32_t>(Unsigned(4)); }
  std::int16_t S16() { return static_cast<std::int16_t>(Unsigned(2)); }
  void Skip(std::int64_t count) {
    Need(count);
    position_ += count;
  }
  std::string String() {
    std::size_t end = bytes_.find('\0', static_cast<std::size_t>(position_));
    if (end == std::string::npos) throw Damaged("string runs past the end of the file");
    std::string text = bytes_.substr(static_cast<std::size_t>(position_), end - position_);
    if (text.size() + 1 > kLongestString) throw Damaged("string longer than 79 characters");
    position_ = static_cast<std::int64_t>(end) + 1;
    return text;
  }
  // Reads at a given place without moving the cursor and without calling Need, so the caller must
  // have checked the range. A field with no NUL is returned at its full width.
  std::string Fixed(std::int64_t at, std::size_t width) const {
    std::string field = bytes_.substr(static_cast<std::size_t>(at), width);
    return field.substr(0, field.find('\0'));
  }

 private:
  void Need(std::int64_t count) const {
    // Counts come from the file, so a negative one is refused here; otherwise Skip could move
    // backwards and read the same records again.
    if (count < 0 || position_ + count > static_cast<std::int64_t>(bytes_.size()))
      throw Damaged("record runs past the end of the file");
  }
  std::uint32_t Unsigned(int width) {
    Need(width);
    std::uint32_t value = 0;
    // Starts at the highest byte: 34 12 gives 0x12, then 0x1234. The cast to unsigned char keeps a
    // byte of 0x80 or more from setting the bits above it.
    for (int i = width - 1; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(bytes_[position_ + i]);
    position_ += width;
    return value;
  }

  const std::string& bytes_;
  std::int64_t position_;
};

void ReadRecordBody(Cursor& in, const std::string& bytes, StoredEntry& entry) {
  switch (entry.type) {
    case 0: {
      in.Skip(107);
      std::int32_t length = 0;
      std::memcpy(&length, bytes.data() + entry.offset + 12 + 6, 4);
      std::memcpy(&entry.version, bytes.data() + entry.offset + 12, 4);
      entry.name = in.Fixed(entry.offset + 12 + 14, 13);
      // With a length of 6 the record takes 12 + 107 + 6 + 4 = 129 bytes. The sum is made in 64
      // bits, so a huge length cannot wrap round.
      in.Skip(std::int64_t{length} + 4);
      break;
    }
    case 1:
      entry.name = in.String();
      in.String();
      in.Skip(4);
      break;
    case 2:
    case 3:
      entry.name = in.String();
      in.String();
      in.Skip(8);
      break;
    case 4: {
      entry.name = in.String();
      entry.last_version = in.S32();
      entry.active_count = in.S32();
      in.S32();
      std::int32_t groups = in.S32();
      in.Skip(std::int64_t{groups} * 4);
      std::int32_t classes = in.S32();
      in.Skip(std::int64_t{classes} * 4);
      break;
    }
    default:
      throw Damaged("unknown entry type " + std::to_string(entry.type));
  }
}

void CheckCounts(const StoredLibrary& library) {
  std::int32_t active = 0, deleted = 0;
  std::map<std::string, std::int32_t> active_versions, highest_version;
  for (const StoredEntry& entry : library.entries) {
    (entry.status == 1 ? active : deleted) += 1;
    if (entry.type != 0) continue;
    if (entry.status == 1) active_versions[entry.name] += 1;
    // Deleted versions count here too: with version 3 deleted and 2 active, the member's last
    // version must still be at least 3.
    highest_version[entry.name] = std::max(highest_version[entry.name], entry.version);
  }
  if (active != library.active_entries || deleted != library.deleted_entries)
    throw Damaged("header counts " + std::to_string(library.active_entries) + "/" +
                  std::to_string(library.deleted_entries) + ", entries hold " +
                  std::to_string(active) + "/" + std::to_string(deleted));
  // A second pass, because a member record can be checked only when all its versions have been
  // tallied, wherever they stand in the file.
  for (const StoredEntry& entry : library.entries) {
    if (entry.type != 4 || entry.status != 1) continue;
    if (entry.active_count != active_versions[entry.name])
      throw Damaged("member " + entry.name + " counts " + std::to_string(entry.active_count) +
                    " active versions, the file holds " +
                    std::to_string(active_versions[entry.name]));
    if (entry.last_version < highest_version[entry.name])
      throw Damaged("member " + entry.name + " has a version above its last version");
  }
}

}  // namespace

StoredLibrary ReadStoredLibrary(const std::string& path) {
  StoredLibrary library;
  const std::string bytes = ReadFile(path);
  try {
    Cursor in(bytes, 0);
    std::int32_t header_length = in.S32();
    if (bytes.size() < kHeaderSize || bytes.compare(12, 7, "TIVRASK") != 0)
      throw Damaged("no signature");
    Cursor at_counts(bytes, 20);
    library.active_entries = at_counts.S32();
    library.deleted_entries = at_counts.S32();
    Cursor names(bytes, kHeaderSize);
    names.String();
    if (names.position() != header_length) throw Damaged("header length does not fit the name");
    Cursor entries(bytes, header_length);
    // Added in 64 bits so that two large counts cannot overflow. A negative sum reads no entries,
    // and CheckCounts then refuses the header.
    for (std::int64_t i = 0; i < std::int64_t{library.active_entries} + library.deleted_entries;
         ++i) {
      StoredEntry entry;
      entry.offset = entries.position();
      entry.type = entries.S16();
      entry.status = entries.S16();
      // Each record names its own offset, so a wrong length in the record before it shows up here.
      if (entries.S32() != entry.offset) throw Damaged("offset field does not match");
      entries.Skip(4);
      if (entry.status != 1 && entry.status != 2) throw Damaged("status neither 1 nor 2");
      if (entry.type == 0 && entry.offset + kVersionHead > static_cast<std::int64_t>(bytes.size()))
        throw Damaged("version body runs past the end of the file");
      ReadRecordBody(entries, bytes, entry);
      entry.bytes = bytes.substr(static_cast<std::size_t>(entry.offset),
                                 static_cast<std::size_t>(entries.position() - entry.offset));
      library.entries.push_back(std::move(entry));
    }
    CheckCounts(library);
    library.consistent = true;
  } catch (const Damaged& damage) {
    library.problem = damage.what();
  }
  return library;
}
