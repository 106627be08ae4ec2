/*
 * Encodes and decodes little-endian record fields, and reads records through a block buffer that
 * the reader fills from the file itself. Every field read goes through Bytes(), which checks the
 * limit and copies from the block, while Buffer() loads a new block when the position lies outside
 * the current one. A failed read or skip makes the later ones fail too. Rewriting in place first
 * saves the bytes it is about to replace, so that it can try to put them back if the write fails.
 */
#include "record_io.h"

#include <algorithm>
#include <cstring>

#include "fio.h"
#include "guarded_alloc.h"
#include "result.h"

void PutS16(unsigned char* at, s16 value) {
  auto bits = static_cast<std::uint16_t>(value);
  at[0] = static_cast<unsigned char>(bits);
  at[1] = static_cast<unsigned char>(bits >> 8);
}

void PutS32(unsigned char* at, s32 value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

s16 GetS16(const unsigned char* at) {
  return static_cast<s16>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

s32 GetS32(const unsigned char* at) {
  std::uint32_t bits = 0;
  // Each byte is widened to unsigned before the shift: a top byte of 0x80 or more, shifted by 24
  // as an int, would reach the sign bit.
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return static_cast<s32>(bits);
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

Result RecordBuilder::RewriteAt(FIO* file, std::int64_t position,
                                std::vector<unsigned char>* previous) const {
  return RewriteInPlace(file, position, bytes_.data(), static_cast<s32>(bytes_.size()), previous);
}

Result WriteAll(FIO* file, const void* bytes, s32 count) {
  return file->Write(bytes, count) == count ? Result::kOk : Result::kWriteFailed;
}

Result FlushedStatus(FIO* file, Result status) {
  // The flush is part of success, since a write that was merely buffered can still fail here.
  if (status == Result::kOk && file->Flush() != 1) return Result::kWriteFailed;
  return status;
}

Result RewriteInPlace(FIO* file, std::int64_t position, const void* bytes, s32 count,
                      std::vector<unsigned char>* previous) {
  std::vector<unsigned char> old(static_cast<std::size_t>(count));
  // The whole range must be readable before anything is written, so a rewrite cannot extend the
  // file.
  if (file->Seek(position) != 1 || file->Read(old.data(), count) != count)
    return Result::kWriteFailed;
  // Set before the write, so the caller has the old bytes even when kWriteFailed follows; if the
  // read above fails, *previous is left alone.
  if (previous != nullptr) *previous = old;
  // Reading the old bytes moved the file position, so it is set back first.
  if (file->Seek(position) == 1 &&
      FlushedStatus(file, WriteAll(file, bytes, count)) == Result::kOk) {
    return Result::kOk;
  }
  file->ClearError();
  // Part of the new bytes may have reached the file, so the old ones are written over them. The
  // outcome is not reported: kWriteFailed does not tell whether they were restored.
  if (file->Seek(position) == 1) FlushedStatus(file, WriteAll(file, old.data(), count));
  file->ClearError();
  return Result::kWriteFailed;
}

RecordReader::RecordReader(FIO* file, std::int64_t position, std::int64_t limit)
    : file_(file), position_(position), limit_(limit) {}

bool RecordReader::Buffer() {
  if (position_ >= block_start_ && position_ < block_start_ + block_bytes_) return true;
  // A block stops at the limit, even when the file goes on behind it.
  std::int64_t wanted = std::min(kBlockSize, remaining());
  if (wanted <= 0 || file_->Seek(position_) != 1) return false;
  block_.resize(static_cast<std::size_t>(kBlockSize));
  // A short read is accepted: block_bytes_ records how much of the block is valid, and Bytes()
  // comes back for the rest.
  s32 got = file_->Read(block_.data(), static_cast<s32>(wanted));
  if (got <= 0) return false;
  block_start_ = position_;
  block_bytes_ = got;
  return true;
}

bool RecordReader::Bytes(void* bytes, std::int64_t count) {
  if (!ok_ || count < 0 || count > remaining()) return Fail();
  auto* to = static_cast<unsigned char*>(bytes);
  while (count > 0) {
    if (!Buffer()) return Fail();
    std::int64_t at = position_ - block_start_;
    // A field may straddle two blocks: with 1 byte left, a 4-byte field copies 1, loads the next
    // block and copies 3. If that load fails, the target is partly filled.
    std::int64_t chunk = std::min(count, block_bytes_ - at);
    std::memcpy(to, block_.data() + at, static_cast<std::size_t>(chunk));
    to += chunk;
    count -= chunk;
    position_ += chunk;
  }
  return true;
}

bool RecordReader::S16(s16* value) {
  unsigned char at[2];
  if (!Bytes(at, 2)) return false;
  *value = GetS16(at);
  return true;
}

bool RecordReader::S32(s32* value) {
  unsigned char at[4];
  if (!Bytes(at, 4)) return false;
  *value = GetS32(at);
  return true;
}

bool RecordReader::String(char** text, int max_characters) {
  char buffer[kMaxStringBuffer];
  int length = 0;
  for (;;) {
    // length is tested before the byte is stored. With max_characters at 79, index 79 can still
    // take the NUL, while an 80th character fails on the next round. *text is set only once the
    // NUL is found.
    if (!ok_ || length > max_characters || !Bytes(&buffer[length], 1)) return Fail();
    if (buffer[length] == '\0') break;
    ++length;
  }
  *text = GuardedCopy("LIBCLASS", 60, buffer);
  return true;
}

bool RecordReader::Skip(std::int64_t count) {
  if (!ok_ || count < 0 || count > remaining()) return Fail();
  // The block stays as it is; if the new position lies outside it, the next Buffer() call reads
  // there.
  position_ += count;
  return true;
}

bool RecordReader::Header(EntryHeader* header) {
  // Starts from the present state, so that a read failing before this field leaves header->state
  // unchanged. The code read is not checked against the known states.
  s16 state = static_cast<s16>(header->state);
  bool read = S16(&header->type) && S16(&state) && S32(&header->offset) && S32(&header->reserved);
  header->state = static_cast<EntryState>(state);
  return read;
}
