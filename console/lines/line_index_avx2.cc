// The line index with AVX2, 32 bytes a step: this file alone is built for
// AVX2 (and the bit counts of the same processors), and the index takes it
// only where the processor has them.
#if defined(__x86_64__) || defined(__i386__)
#if !defined(__AVX2__)
#error "line_index_avx2.cc is built with -mavx2 -mpopcnt -mbmi"
#endif

#include <immintrin.h>

#include "console/lines/line_index_ways.h"

namespace console {
namespace {

struct Avx2Way {
  static uint64_t matches(__m256i low, __m256i high, char byte) {
    const __m256i wanted = _mm256_set1_epi8(byte);
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)))} << 32;
  }
  static Marks marks(const char* p, const LineMarks& wanted) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return marksOf([&](char byte) { return matches(low, high, byte); }, wanted);
  }
};

}  // namespace

int indexAvx2(LineIndex& index, const char* bytes, int count) { return indexWith<Avx2Way>(index, bytes, count); }

}  // namespace console
#endif
