#include "engine/record/libentry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

LIBENTRY::LIBENTRY(s16 type) : LISTOBJECT(SharedName{"LIB"}) { header.type = type; }

// The checksum is the largest cost of adding and compressing, so on x86 it runs 16 bytes at a
// time: flipping the top bit turns each signed byte b into the unsigned b + 128, which SAD sums,
// and the 128s are taken off again. Unsigned arithmetic wraps as the s32 sum does.
s32 SignedByteSum(const void* bytes, long count, s32 start) {
  auto* p = static_cast<const unsigned char*>(bytes);
  std::uint32_t sum = static_cast<std::uint32_t>(start);
  long i = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i biased = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    biased = _mm_add_epi64(biased, _mm_sad_epu8(_mm_xor_si128(block, flip), _mm_setzero_si128()));
  }
  std::uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), biased);
  sum += static_cast<std::uint32_t>(halves[0] + halves[1] - 128 * static_cast<std::uint64_t>(i));
#endif
  for (; i < count; ++i) {
    sum += static_cast<std::uint32_t>(static_cast<s32>(static_cast<signed char>(p[i])));
  }
  return static_cast<s32>(sum);
}
