/*
 * Turns record fields into little-endian bytes and parses them back out of blocks that a source
 * supplies. Output is gathered in memory and handed to the file in one call. On input, when a
 * field does not lie wholly in the current block, Refill checks it against the limit and has the
 * source give a block that starts at the reader's position. The file source reuses one buffer and
 * the image source points into the image, so a pointer into a block is good until the next refill.
 * The first failure clears ok_, after which later reads fail too.
 */
#include "engine/record/record_io.h"

#include <algorithm>
#include <cstring>

#include "engine/base/result.h"
#include "engine/storage/fio.h"

void PutS16(unsigned char* at, s16 value) {
  auto bits = static_cast<std::uint16_t>(value);
  at[0] = static_cast<unsigned char>(bits);
  at[1] = static_cast<unsigned char>(bits >> 8);
}

void PutS32(unsigned char* at, s32 value) {
  auto bits = static_cast<std::uint32_t>(value);
  // Byte i takes the bits from 8 * i up, so 0x01020304 is stored as 04 03 02 01 whatever the
  // machine's own byte order.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

void RecordBuilder::S16(s16 value) {
  unsigned char at[2];
  PutS16(at, value);
  Bytes(at, 2);
}

void RecordBuilder::S32(s32 value) {
  unsigned char at[4];
  PutS32(at, value);
  Bytes(at, 4);
}

void RecordBuilder::Bytes(const void* bytes, std::size_t count) {
  auto* from = static_cast<const unsigned char*>(bytes);
  bytes_.insert(bytes_.end(), from, from + count);
}

void RecordBuilder::String(const char* text) { Bytes(text, std::strlen(text) + 1); }

void RecordBuilder::Header(const EntryHeader& header) {
  S16(header.type);
  S16(static_cast<s16>(header.state));
  S32(header.offset);
  S32(header.reserved);
}

Result RecordBuilder::WriteTo(FIO* file) const {
  return WriteAll(file, bytes_.data(), static_cast<s32>(bytes_.size()));
}

Result RecordBuilder::RewriteAt(FIO* file, std::int64_t position) const {
  return RewriteInPlace(file, position, bytes_.data(), static_cast<s32>(bytes_.size()));
}

Result WriteAll(FIO* file, const void* bytes, s32 count) {
  return file->Write(bytes, count) == count ? Result::kOk : Result::kWriteFailed;
}

Result FlushedStatus(FIO* file, Result status) {
  if (status == Result::kOk && !file->Flush()) return Result::kWriteFailed;
  return status;
}

Result RewriteInPlace(FIO* file, std::int64_t position, const void* bytes, s32 count) {
  if (!file->Seek(position)) return Result::kWriteFailed;
  return WriteAll(file, bytes, count);
}

RecordReader::RecordReader(FIO* file, std::int64_t position, std::int64_t limit)
    : own_source_(std::make_unique<FileRecordSource>(file)),
      source_(own_source_.get()),
      position_(position),
      limit_(limit) {}

bool RecordReader::Refill(std::int64_t count) {
  if (!ok_ || count < 0 || count > remaining()) return Fail();
  if (position_ >= block_.start && position_ + count <= block_.start + block_.bytes) return true;
  return source_->Fill(position_, count, limit_, &block_) || Fail();
}

namespace {

// How much a refill reads after one of last bytes.
std::int64_t Grown(std::int64_t last) {
  // An empty block gives 512, then 1024, 2048 and so on, held at 1 MiB.
  if (last == 0) return FileRecordSource::kFirstBlockSize;
  return std::min(2 * last, FileRecordSource::kBlockSize);
}

}  // namespace

// The bytes of the block from the position on move to its front; the rest is read behind them.
bool FileRecordSource::Fill(std::int64_t position, std::int64_t count, std::int64_t limit,
                            RecordBlock* block) {
  std::int64_t end = block->start + block->bytes;
  // With a block of 512 bytes from 0 and a position of 500, 12 bytes are kept; a refill then wants
  // 1024, limit permitting, and reads the other 1012 from file position 512.
  std::int64_t kept = position >= block->start && position < end ? end - position : 0;
  // Unlike kept, this includes a position exactly at the block's end: nothing is left to keep, but
  // the reading is still sequential and the block may grow.
  bool goes_on = position >= block->start && position <= end;
  std::int64_t wanted =
      std::min(limit - position, std::max(count, Grown(goes_on ? block->bytes : 0)));
  const unsigned char* kept_bytes = kept > 0 ? block->data + (position - block->start) : nullptr;
  // kept_bytes points into the old buffer, so the bytes are copied before buffer_ is replaced,
  // which frees it.
  if (wanted > capacity_) {
    auto grown = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(wanted));
    if (kept > 0) std::memcpy(grown.get(), kept_bytes, static_cast<std::size_t>(kept));
    buffer_ = std::move(grown);
    capacity_ = wanted;
  } else if (kept > 0) {
    // Source and target lie in the same buffer and can overlap, hence memmove.
    std::memmove(buffer_.get(), kept_bytes, static_cast<std::size_t>(kept));
  }
  *block = {buffer_.get(), position, kept};
  while (block->bytes < wanted) {
    std::int64_t at = block->start + block->bytes;
    s32 got =
        file_->ReadAt(at, buffer_.get() + block->bytes, static_cast<s32>(wanted - block->bytes));
    if (got <= 0) break;
    // Just the new bytes are recorded; the kept ones were offered to the recording when they were
    // first read.
    Record(at, buffer_.get() + block->bytes, got);
    block->bytes += got;
  }
  // Reading ahead may come up short without harm: what counts is that the caller's count bytes are
  // there.
  return block->bytes >= count;
}

void FileRecordSource::Record(std::int64_t position, const unsigned char* bytes,
                              std::int64_t count) {
  if (recording_ == nullptr) return;
  // Tested before appending, so a recording may fill its limit exactly but not pass it. Dropping
  // the pointer also ends the cuts in Skipped().
  if (recording_->HeldBytes() + count > recording_limit_) {
    recording_ = nullptr;
    return;
  }
  recording_->Append(position, bytes, count);
}

void FileRecordSource::Skipped(std::int64_t position, std::int64_t count) {
  // Reading ahead may already have recorded the first part of the skipped range, so it has to be
  // taken out again.
  if (recording_ != nullptr) recording_->Cut(position, position + count);
}

bool ImageRecordSource::Fill(std::int64_t position, std::int64_t count, std::int64_t limit,
                             RecordBlock* block) {
  std::int64_t held = 0;
  const unsigned char* at = image_.Find(position, &held);
  // What the image holds past the limit is hidden from the reader. On failure *block stays as it
  // was.
  held = std::min(held, limit - position);
  if (at == nullptr || held < count) return false;
  *block = {at, position, held};
  return true;
}

bool RecordReader::Bytes(void* bytes, std::int64_t count) {
  const unsigned char* at = View(count);
  if (at == nullptr) return false;
  std::memcpy(bytes, at, static_cast<std::size_t>(count));
  return true;
}

// The string is looked for in what the block holds first, and the block made to hold the whole
// window only when it is not there: a source that holds the records alone may end right behind
// the string.
bool RecordReader::String(char* text, int max_characters) {
  std::int64_t window = std::min<std::int64_t>(max_characters + 1, remaining());
  // Negative when a skip has moved the position past the block; the test below then fetches a
  // block there.
  std::int64_t held =
      ok_ && position_ >= block_.start ? block_.start + block_.bytes - position_ : 0;
  if (held <= 0 && window > 0) {
    if (!Ensure(1)) return false;
    held = block_.start + block_.bytes - position_;
  }
  const void* end = held > 0
                        ? std::memchr(At(), '\0', static_cast<std::size_t>(std::min(held, window)))
                        : nullptr;
  if (end == nullptr) {
    // No NUL within the limit, or before the end of the file.
    if (held >= window || !Ensure(window)) return Fail();
    // Ensure may have moved the bytes, so At() is taken afresh and the window searched from its
    // start.
    end = std::memchr(At(), '\0', static_cast<std::size_t>(window));
    if (end == nullptr) return Fail();
  }
  // The size counts the NUL: "abc" copies 4 bytes and moves the position by 4.
  std::size_t size = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - At()) + 1;
  std::memcpy(text, At(), size);
  position_ += static_cast<std::int64_t>(size);
  return true;
}

bool RecordReader::Skip(std::int64_t count) {
  if (!ok_ || count < 0 || count > remaining()) return Fail();
  // The source is told while position_ still marks the start of the skipped range.
  source_->Skipped(position_, count);
  position_ += count;
  return true;
}
