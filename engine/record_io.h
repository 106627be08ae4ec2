// Little-endian encoding of record fields, a record being built for one write, and a reader that
// never reads past a limit or accepts a string longer than the record's buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "libentry.h"
#include "library_header.h"
#include "result.h"
#include "types.h"

class FIO;

// Buffer in which a variable string is read: the longest string and its NUL.
constexpr int kMaxStringBuffer = kMaxVariableString + 1;

void PutS16(unsigned char* at, s16 value);
void PutS32(unsigned char* at, s32 value);
s16 GetS16(const unsigned char* at);
s32 GetS32(const unsigned char* at);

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
  Result RewriteAt(FIO* file, std::int64_t position,
                   std::vector<unsigned char>* previous = nullptr) const;
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

// kOk when count bytes were written in full, else kWriteFailed.
Result WriteAll(FIO* file, const void* bytes, s32 count);

// status, or kWriteFailed when it is kOk but the file's buffered bytes cannot be written.
Result FlushedStatus(FIO* file, Result status);

// Writes count bytes over the file at position and flushes them: kOk. When that fails the bytes
// that stood there are written back, since a write that stopped halfway would leave a record that
// is neither old nor new, and the result is kWriteFailed. previous, when given, receives the old
// bytes.
Result RewriteInPlace(FIO* file, std::int64_t position, const void* bytes, s32 count,
                      std::vector<unsigned char>* previous = nullptr);

// Reads records from position up to limit (the file's length) through a block buffer of its own,
// so that a field costs no call into the stream and skipping a version's data no seek. Any read
// that would pass the limit, fail, or meet an overlong string makes the reader fail for good.
class RecordReader {
 public:
  RecordReader(FIO* file, std::int64_t position, std::int64_t limit);

  bool S16(s16* value);
  bool S32(s32* value);
  bool Bytes(void* bytes, std::int64_t count);
  // Reads a string up to its NUL into a guarded copy; fails beyond max_characters.
  bool String(char** text, int max_characters);
  bool Skip(std::int64_t count);
  bool Header(EntryHeader* header);

  bool ok() const { return ok_; }
  std::int64_t position() const { return position_; }
  std::int64_t remaining() const { return limit_ - position_; }

 private:
  static constexpr std::int64_t kBlockSize = 1 << 16;
  bool Fail() { return ok_ = false; }
  // Makes the byte at position_ buffered: true, or false when the file cannot give it.
  bool Buffer();
  FIO* file_;
  std::int64_t position_;
  std::int64_t limit_;
  bool ok_ = true;
  std::vector<unsigned char> block_;
  std::int64_t block_start_ = 0;  // file position of block_[0]
  std::int64_t block_bytes_ = 0;  // bytes of block_ that hold file data
};
