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
    : file_(file), position_(position), limit_(limit) {}

namespace {

// How much a refill reads after one of last bytes.
std::int64_t Grown(std::int64_t last) {
  if (last == 0) return RecordReader::kFirstBlockSize;
  return std::min(2 * last, RecordReader::kBlockSize);
}

}  // namespace

// The bytes of the block from the position on move to its front; the rest is read behind them.
bool RecordReader::Refill(std::int64_t count) {
  if (!ok_ || count < 0 || count > remaining()) return Fail();
  std::int64_t end = block_start_ + block_bytes_;
  if (position_ >= block_start_ && position_ + count <= end) return true;
  std::int64_t kept = position_ >= block_start_ && position_ < end ? end - position_ : 0;
  bool goes_on = position_ >= block_start_ && position_ <= end;
  std::int64_t wanted = std::min(remaining(), std::max(count, Grown(goes_on ? block_bytes_ : 0)));
  if (wanted > block_capacity_) {
    auto grown = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(wanted));
    if (kept > 0) std::memcpy(grown.get(), At(), static_cast<std::size_t>(kept));
    block_ = std::move(grown);
    block_capacity_ = wanted;
  } else if (kept > 0) {
    std::memmove(block_.get(), At(), static_cast<std::size_t>(kept));
  }
  block_start_ = position_;
  block_bytes_ = kept;
  while (block_bytes_ < wanted) {
    s32 got = file_->ReadAt(block_start_ + block_bytes_, block_.get() + block_bytes_,
                            static_cast<s32>(wanted - block_bytes_));
    if (got <= 0) break;
    block_bytes_ += got;
  }
  return block_bytes_ >= count ? true : Fail();
}

bool RecordReader::Bytes(void* bytes, std::int64_t count) {
  const unsigned char* at = View(count);
  if (at == nullptr) return false;
  std::memcpy(bytes, at, static_cast<std::size_t>(count));
  return true;
}

bool RecordReader::String(char* text, int max_characters) {
  std::int64_t window = std::min<std::int64_t>(max_characters + 1, remaining());
  if (!Ensure(window)) return false;
  const void* end = std::memchr(At(), '\0', static_cast<std::size_t>(window));
  if (end == nullptr) return Fail();  // no NUL within the limit, or before the end of the file
  std::size_t size = static_cast<const unsigned char*>(end) - At() + 1;
  std::memcpy(text, At(), size);
  position_ += static_cast<std::int64_t>(size);
  return true;
}

bool RecordReader::Skip(std::int64_t count) {
  if (!ok_ || count < 0 || count > remaining()) return Fail();
  position_ += count;
  return true;
}
