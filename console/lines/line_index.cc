#include "console/lines/line_index.h"

#include <bit>
#include <cstring>

#include "console/lines/line_index_ways.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace console {

#if defined(__x86_64__) || defined(__i386__)
// line_index_avx2.cc, built for AVX2.
int indexAvx2(LineIndex& index, const char* bytes, int count);
// line_index_avx512.cc, built for AVX-512.
int indexAvx512(LineIndex& index, const char* bytes, int count);
#endif

namespace {

// Eight bytes a word, on any processor.
struct PortableWay {
  // Bit 0 of each byte of the word that equals byte.
  static uint64_t matches(uint64_t word, char byte) {
    constexpr uint64_t ones = 0x0101010101010101, lows = 0x7F7F7F7F7F7F7F7F;
    const uint64_t x = word ^ (ones * static_cast<uint8_t>(byte));
    return ~(((x & lows) + lows) | x | lows) >> 7;
  }
  // Those bits gathered into the lowest byte, the first byte's lowest.
  static uint64_t gathered(uint64_t bits) { return (bits * 0x0102040810204080) >> 56; }

  static Marks marks(const char* p, const LineMarks& wanted) {
    Marks m{0, 0, 0, 0, {0, 0}};
    for (int i = 0; i < 8; ++i) {
      uint64_t word;
      std::memcpy(&word, p + 8 * i, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);  // first byte lowest
      const uint64_t returns = matches(word, carriageReturn);
      m.returns |= gathered(returns) << (8 * i);
      m.ctrlZs |= gathered(matches(word, ctrlZ)) << (8 * i);
      m.fieldEnds |= gathered(returns | matches(word, wanted.fieldEnd)) << (8 * i);
      m.lineFeeds |= gathered(matches(word, lineFeed)) << (8 * i);
      m.marked[0] |= gathered(matches(word, wanted.firstBytes[0])) << (8 * i);
      m.marked[1] |= gathered(matches(word, wanted.firstBytes[1])) << (8 * i);
    }
    return m;
  }
};

int indexPortable(LineIndex& index, const char* bytes, int count) {
  return indexWith<PortableWay>(index, bytes, count);
}

#if defined(__SSE2__)
// Sixteen bytes a step: on every x86-64.
struct Sse2Way {
  static uint64_t matches(const __m128i (&v)[4], char byte) {
    const __m128i wanted = _mm_set1_epi8(byte);
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], wanted)))} << (16 * i);
    return bits;
  }
  static Marks marks(const char* p, const LineMarks& wanted) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    return marksOf([&](char byte) { return matches(v, byte); }, wanted);
  }
};

int indexSse2(LineIndex& index, const char* bytes, int count) { return indexWith<Sse2Way>(index, bytes, count); }
#endif

#if defined(__ARM_NEON) && defined(__aarch64__)
// Sixteen bytes a step: on every aarch64. NEON has no byte mask of a
// comparison; each byte keeps one bit of its place, and pairwise sums
// gather them.
struct NeonWay {
  static uint64_t matches(const uint8x16_t (&v)[4], char byte) {
    static constexpr uint8_t places[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t place = vld1q_u8(places);
    const uint8x16_t wanted = vdupq_n_u8(static_cast<uint8_t>(byte));
    uint8x16_t m[4];
    for (int i = 0; i < 4; ++i) m[i] = vandq_u8(vceqq_u8(v[i], wanted), place);
    uint8x16_t sum = vpaddq_u8(vpaddq_u8(m[0], m[1]), vpaddq_u8(m[2], m[3]));
    sum = vpaddq_u8(sum, sum);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
  }
  static Marks marks(const char* p, const LineMarks& wanted) {
    uint8x16_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = vld1q_u8(reinterpret_cast<const uint8_t*>(p + 16 * i));
    return marksOf([&](char byte) { return matches(v, byte); }, wanted);
  }
};

int indexNeon(LineIndex& index, const char* bytes, int count) { return indexWith<NeonWay>(index, bytes, count); }
#endif

#if defined(__x86_64__) || defined(__i386__)
// The AVX2 file is built for the bit counts of the same processors too.
bool runsAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
}
bool runsAvx512() { return runsAvx2() && __builtin_cpu_supports("avx512bw"); }
#endif

// The widest way that runs: the last.
const LineIndexer& widestIndexer() {
  const LineIndexer* widest = nullptr;
  for (const LineIndexer& i : lineIndexers())
    if (i.runs) widest = &i;
  return *widest;
}

}  // namespace

std::span<const LineIndexer> lineIndexers() {
  static const LineIndexer indexers[] = {
    {"portable", indexPortable, true},
#if defined(__SSE2__)
    {"sse2", indexSse2, true},
#endif
#if defined(__ARM_NEON) && defined(__aarch64__)
    {"neon", indexNeon, true},
#endif
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", indexAvx2, runsAvx2()},
    {"avx512", indexAvx512, runsAvx512()},
#endif
  };
  return indexers;
}

int indexLines(LineIndex& index, const char* bytes, int count) {
  static IndexBytes* const widest = widestIndexer().index;
  return widest(index, bytes, count);
}

void unlistLastEnd(LineIndex& index) {
  int word = index.lastEnd / 64;
  index.ends[word] &= ~(uint64_t{1} << (index.lastEnd % 64));
  while (word >= 0 && index.ends[word] == 0) --word;
  index.lastEnd = word < 0 ? -1 : word * 64 + 63 - std::countl_zero(index.ends[word]);
}

}  // namespace console
