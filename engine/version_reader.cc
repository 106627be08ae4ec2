/*
 * Reads a stretch of length_ data bytes that begins at data_start_ and has a four-byte checksum
 * right behind it. ReadAll seeks and then reads on from there, moving the stream's position, while
 * ReadPart and Check use ReadAt with absolute positions. InData trims requests to the data, so the
 * checksum is not handed out as data.
 */
#include "engine/version_reader.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/record/libentry.h"
#include "engine/record/record_io.h"

namespace {
constexpr s32 kReadBlockSize = 512;
// Small enough that each block is still in the processor's cache when it is summed.
constexpr s32 kCheckBlockSize = 256 << 10;
// A range summed on a thread of its own is worth the thread's start from this size on.
constexpr std::int64_t kCheckPartMinimum = std::int64_t{4} << 20;
}  // namespace

Result ReadSummedData(FIO& file, s32 length,
                      const std::function<void(const char* bytes, s32 count)>& take) {
  char block[kReadBlockSize];
  s32 sum = 0;
  s32 remaining = length;
  while (remaining > 0) {
    s32 got = file.Read(block, std::min(remaining, kReadBlockSize));
    if (got <= 0) break;
    remaining -= got;
    sum = SignedByteSum(block, got, sum);
    take(block, got);
  }
  unsigned char stored[4];
  // Bytes still missing are tested for first, so that data cut short fails without a further read.
  if (remaining > 0 || file.Read(stored, 4) != 4 || GetS32(stored) != sum) {
    return Result::kDamagedData;
  }
  return Result::kOk;
}

VersionReader::VersionReader(std::unique_ptr<FIO> file, std::int64_t data_start, s32 length)
    : file_(std::move(file)), data_start_(data_start), length_(length) {}

Result VersionReader::ReadAll(const std::function<void(const char* bytes, s32 count)>& take) {
  if (!file_->Seek(data_start_)) return Result::kDamagedData;
  return ReadSummedData(*file_, length_, take);
}

s32 VersionReader::InData(std::int64_t offset, s32 count) const {
  if (offset < 0 || offset >= length_ || count <= 0) return 0;
  // With length_ 1000, offset 900 and count 512, this gives 100.
  return static_cast<s32>(std::min<std::int64_t>(count, length_ - offset));
}

s32 VersionReader::ReadPart(std::int64_t offset, char* out, s32 count) {
  s32 wanted = InData(offset, count);
  if (wanted == 0) return 0;
  return std::max(0, file_->ReadAt(data_start_ + offset, out, wanted));
}

VersionReader::FileSpan VersionReader::Locate(std::int64_t offset, s32 count) {
  return {file_->Descriptor(), data_start_ + offset, InData(offset, count)};
}

bool VersionReader::SumRange(std::int64_t offset, std::int64_t count, s32* sum) {
  // With count 0 the buffer is empty and the loop does not run, so empty data sum to 0.
  std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(count, kCheckBlockSize)));
  for (std::int64_t end = offset + count; offset < end;) {
    auto wanted = static_cast<s32>(std::min<std::int64_t>(end - offset, kCheckBlockSize));
    s32 got = ReadPart(offset, block.data(), wanted);
    if (got <= 0) return false;
    *sum = SignedByteSum(block.data(), got, *sum);
    // A read may bring less than wanted; the next one goes on from where it ended.
    offset += got;
  }
  return true;
}

Result VersionReader::Check(int parts) {
  // The sum is one of bytes: the ranges' sums add up to the whole's.
  auto ranges = static_cast<std::size_t>(
      std::clamp<std::int64_t>(length_ / kCheckPartMinimum, 1, std::max(parts, 1)));
  // 10 MiB with parts 4 makes two ranges of 5 MiB; under 8 MiB there is one range and no thread.
  // The last range also takes the division's remainder.
  std::int64_t step = length_ / static_cast<std::int64_t>(ranges);
  std::vector<s32> sums(ranges, 0);
  // Of char, not bool: vector<bool> packs its flags into shared words, which threads could not set
  // independently.
  std::vector<char> whole(ranges, 0);
  auto sum_range = [&](std::size_t range) {
    auto first = static_cast<std::int64_t>(range) * step;
    std::int64_t last = range + 1 == ranges ? length_ : first + step;
    whole[range] = SumRange(first, last - first, &sums[range]) ? 1 : 0;
  };
  // A range whose thread cannot be started (the user's processes at their limit) is summed here,
  // after the first.
  std::vector<std::thread> beside;
  std::size_t started = 1;
  for (; started < ranges; ++started) {
    try {
      beside.emplace_back(sum_range, started);
    } catch (const std::system_error&) {
      break;
    }
  }
  sum_range(0);
  // started is now the first range without a thread.
  for (std::size_t range = started; range < ranges; ++range) sum_range(range);
  // The threads write to this call's locals, so they must end before the results are read or the
  // function returns.
  for (std::thread& thread : beside) thread.join();
  s32 sum = 0;
  for (std::size_t range = 0; range < ranges; ++range) {
    if (whole[range] == 0) return Result::kDamagedData;
    // Added unsigned, as signed overflow is undefined while this wraps.
    sum = static_cast<s32>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(sums[range]));
  }
  unsigned char stored[4];
  if (file_->ReadAt(data_start_ + length_, stored, 4) != 4 || GetS32(stored) != sum) {
    return Result::kDamagedData;
  }
  return Result::kOk;
}
