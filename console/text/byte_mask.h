// Where a byte stands among the next 32: the search step of the line reader
// and of the listing scan, without a branch on where it is found.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console {

constexpr int byteMaskWidth = 32;

// One bit for each of the 32 bytes at p that equals byte, the first byte's
// the lowest. Exact: every bit set is a match.
inline uint32_t byteMask(const char* p, char byte) {
#if defined(__SSE2__)
  // Two 16-byte loads: a line just stored that way is read back at once
  // from the stores, which one 32-byte load could not be.
  const __m128i wanted = _mm_set1_epi8(byte);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted))) |
         static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
#else
  constexpr uint64_t ones = 0x0101010101010101, lows = 0x7F7F7F7F7F7F7F7F;
  const uint64_t wanted = ones * static_cast<uint8_t>(byte);
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    uint64_t word;
    std::memcpy(&word, p + 8 * i, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);  // first byte lowest
    const uint64_t x = word ^ wanted;
    const uint64_t found = ~(((x & lows) + lows) | x | lows) >> 7;  // bit 0 of each matching byte
    bits |= static_cast<uint32_t>((found * 0x0102040810204080) >> 56) << (8 * i);
  }
  return bits;
#endif
}

// The same for the 64 bytes at p.
inline uint64_t byteMask64(const char* p, char byte) {
  return uint64_t{byteMask(p, byte)} | uint64_t{byteMask(p + byteMaskWidth, byte)} << byteMaskWidth;
}

}  // namespace console
