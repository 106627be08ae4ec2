// Little-endian encoding of record fields, a record being built for one write, and a reader that
// never reads past a limit or accepts a string longer than the record's buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/result.h"
#include "engine/base/types.h"
#include "engine/record/libentry.h"
#include "engine/record/library_header.h"

class FIO;

// Buffer in which a variable string is read: the longest string and its NUL.
constexpr int kMaxStringBuffer = kMaxVariableString + 1;

void PutS16(unsigned char* at, s16 value);
void PutS32(unsigned char* at, s32 value);
// Inline: the loader decodes several million fields when it opens a large library.
inline s16 GetS16(const unsigned char* at) {
  return static_cast<s16>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}
inline s32 GetS32(const unsigned char* at) {
  return static_cast<s32>(
      static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
      (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24));
}

// Bytes of one record, collected so that they reach the file in one write.
class RecordBuilder {
 public:
  void S16(s16 value);
  void S32(s32 value);
  void Bytes(const void* bytes, std::size_t count);
  void String(const char* text);  // with its NUL
  void Header(const EntryHeader& header);
  // kOk when every byte was written, else kWriteFailed.
  Result WriteTo(FIO* file) const;
  // RewriteInPlace() of the record's bytes.
  Result RewriteAt(FIO* file, std::int64_t position) const;
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

// kOk when count bytes were written in full, else kWriteFailed.
Result WriteAll(FIO* file, const void* bytes, s32 count);

// status, or kWriteFailed when it is kOk but the file's buffered bytes cannot be written.
Result FlushedStatus(FIO* file, Result status);

// Writes count bytes over the file at position: kOk, or kWriteFailed. Within a change of the
// library the bytes replaced are journaled before any of them is overwritten (LibraryStream).
Result RewriteInPlace(FIO* file, std::int64_t position, const void* bytes, s32 count);

// Reads records from position up to limit (the file's length) in blocks, and parses each field in
// place in its block, so that a field costs no call into the stream and skipping a version's data
// no seek. Any read that would pass the limit, fail, or meet an overlong string makes the reader
// fail for good.
class RecordReader {
 public:
  // The block starts at kFirstBlockSize and doubles with each refill that goes on from its end up
  // to kBlockSize, so that records that stand one behind the other read in large blocks. A refill
  // after a skip past the block (a version's data) reads kFirstBlockSize again, past the stream's
  // own buffer (FIO::ReadAt): opening a library reads its records and, of each version's data, at
  // most what shares that first small read.
  static constexpr std::int64_t kFirstBlockSize = 1 << 9;
  static constexpr std::int64_t kBlockSize = 1 << 20;

  RecordReader(FIO* file, std::int64_t position, std::int64_t limit);

  // Inline, as View(): a scan or a load reads a few fields of every one of millions of records.
  bool S32(s32* value) {
    const unsigned char* at = View(4);
    if (at == nullptr) return false;
    *value = GetS32(at);
    return true;
  }
  bool Bytes(void* bytes, std::int64_t count);
  // The next count bytes, in place (valid until the next call), and moves past them; null when
  // they are not there.
  const unsigned char* View(std::int64_t count) {
    if (!Ensure(count)) return nullptr;
    const unsigned char* at = At();
    position_ += count;
    return at;
  }
  // Reads a string up to its NUL into text (room for kMaxStringBuffer bytes); fails beyond
  // max_characters.
  bool String(char* text, int max_characters);
  bool Skip(std::int64_t count);

  bool ok() const { return ok_; }
  std::int64_t position() const { return position_; }
  std::int64_t remaining() const { return limit_ - position_; }

 private:
  bool Fail() { return ok_ = false; }
  // Makes count bytes from position_ stand in the block one behind the other: true, or false
  // when the file cannot give them. The block never holds bytes past the limit.
  bool Ensure(std::int64_t count) {
    bool held = ok_ && count >= 0 && position_ >= block_start_ &&
                position_ + count <= block_start_ + block_bytes_;
    return held || Refill(count);
  }
  // Ensure() for count bytes that the block does not hold yet.
  bool Refill(std::int64_t count);
  const unsigned char* At() const { return block_.get() + (position_ - block_start_); }
  FIO* file_;
  std::int64_t position_;
  std::int64_t limit_;
  bool ok_ = true;
  std::unique_ptr<unsigned char[]> block_;
  std::int64_t block_capacity_ = 0;
  std::int64_t block_start_ = 0;  // file position of block_[0]
  std::int64_t block_bytes_ = 0;  // bytes of block_ that hold file data
};
