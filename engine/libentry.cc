#include "libentry.h"

LIBENTRY::LIBENTRY(s16 type) : LISTOBJECT("LIB") {
  header.type = type;
  read_header = header;
}

// Summed in 32 independent lanes, a shape that compilers turn into vector code at -O2: a plain
// byte-by-byte loop was the largest cost of adding, extracting and compressing. Unsigned lanes
// wrap as the s32 sum does, so the result is the same.
s32 SignedByteSum(const void* bytes, long count, s32 start) {
  constexpr int kLanes = 32;
  auto* p = static_cast<const signed char*>(bytes);
  std::uint32_t lanes[kLanes] = {};
  long i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      lanes[lane] += static_cast<std::uint32_t>(static_cast<s32>(p[i + lane]));
    }
  }
  std::uint32_t sum = static_cast<std::uint32_t>(start);
  for (; i < count; ++i) sum += static_cast<std::uint32_t>(static_cast<s32>(p[i]));
  for (std::uint32_t lane : lanes) sum += lane;
  return static_cast<s32>(sum);
}
