#include "engine/version_reader.h"

#include <algorithm>

#include "engine/record/libentry.h"
#include "engine/record/record_io.h"

namespace {
constexpr s32 kReadBlockSize = 512;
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

s32 VersionReader::ReadPart(std::int64_t offset, char* out, s32 count) {
  if (offset < 0 || offset >= length_ || count <= 0) return 0;
  auto wanted = static_cast<s32>(std::min<std::int64_t>(count, length_ - offset));
  return std::max(0, file_->ReadAt(data_start_ + offset, out, wanted));
}
