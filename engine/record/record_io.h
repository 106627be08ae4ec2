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
#include "engine/storage/records_cache.h"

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

// Bytes of a library file from start on, one behind the other, as a RecordSource gives them.
struct RecordBlock {
  const unsigned char* data = nullptr;
  std::int64_t start = 0;
  std::int64_t bytes = 0;
};

// Where a RecordReader's bytes come from: the file itself, or an image of its records. The
// reader parses the same bytes either way and cannot tell the two apart.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Makes *block (the block this source gave last, or an empty one) a block that holds at least
  // count bytes from position on and none at or past limit: true, or false when the source
  // cannot give them.
  virtual bool Fill(std::int64_t position, std::int64_t count, std::int64_t limit,
                    RecordBlock* block) = 0;
  // Told that the reader moves past count bytes from position without reading them (a version's
  // data).
  virtual void Skipped(std::int64_t /*position*/, std::int64_t /*count*/) {}
};

// Reads the file in blocks. The block starts at kFirstBlockSize and doubles with each refill that
// goes on from its end up to kBlockSize, so that records that stand one behind the other read in
// large blocks. A refill after a skip past the block (a version's data) reads kFirstBlockSize
// again, past the stream's own buffer (FIO::ReadAt): opening a library reads its records and, of
// each version's data, at most what shares that first small read.
//
// Given a recording, it adds every byte it reads to it and cuts every byte skipped, so that the
// recording ends as an image of the records read; once the recording would pass limit bytes it
// stops adding, and Recorded() turns false.
class FileRecordSource : public RecordSource {
 public:
  static constexpr std::int64_t kFirstBlockSize = 1 << 9;
  static constexpr std::int64_t kBlockSize = 1 << 20;

  explicit FileRecordSource(FIO* file, RecordsImage* recording = nullptr,
                            std::int64_t recording_limit = 0)
      : file_(file), recording_(recording), recording_limit_(recording_limit) {}

  bool Fill(std::int64_t position, std::int64_t count, std::int64_t limit,
            RecordBlock* block) override;
  void Skipped(std::int64_t position, std::int64_t count) override;
  bool Recorded() const { return recording_ != nullptr; }

 private:
  void Record(std::int64_t position, const unsigned char* bytes, std::int64_t count);
  FIO* file_;
  RecordsImage* recording_;
  std::int64_t recording_limit_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::int64_t capacity_ = 0;
};

// Gives the bytes an image holds, in place; a position it does not hold fails the reader.
class ImageRecordSource : public RecordSource {
 public:
  explicit ImageRecordSource(const RecordsImage& image) : image_(image) {}
  bool Fill(std::int64_t position, std::int64_t count, std::int64_t limit,
            RecordBlock* block) override;

 private:
  const RecordsImage& image_;
};

// Reads records from position up to limit (the file's length) through a source, and parses each
// field in place in the source's block, so that a field costs no call into the source and
// skipping a version's data no read. Any read that would pass the limit, fail, or meet an
// overlong string makes the reader fail for good.
class RecordReader {
 public:
  // Reads file through a FileRecordSource of its own.
  RecordReader(FIO* file, std::int64_t position, std::int64_t limit);
  RecordReader(RecordSource& source, std::int64_t position, std::int64_t limit)
      : source_(&source), position_(position), limit_(limit) {}
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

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
  // when the source cannot give them. The block never holds bytes past the limit.
  bool Ensure(std::int64_t count) {
    bool held = ok_ && count >= 0 && position_ >= block_.start &&
                position_ + count <= block_.start + block_.bytes;
    return held || Refill(count);
  }
  // Ensure() for count bytes that the block does not hold yet.
  bool Refill(std::int64_t count);
  const unsigned char* At() const { return block_.data + (position_ - block_.start); }
  std::unique_ptr<FileRecordSource> own_source_;
  RecordSource* source_;
  std::int64_t position_;
  std::int64_t limit_;
  bool ok_ = true;
  RecordBlock block_;
};
