#include "libentry.h"

LIBENTRY::LIBENTRY(s16 type) : LISTOBJECT("LIB") {
  header.type = type;
  read_header = header;
}

s32 SignedByteSum(const void* bytes, long count, s32 start) {
  auto* p = static_cast<const signed char*>(bytes);
  std::uint32_t sum = static_cast<std::uint32_t>(start);
  for (long i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(static_cast<s32>(p[i]));
  return static_cast<s32>(sum);
}
