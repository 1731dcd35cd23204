// The line index with AVX-512 (its byte and word instructions), 64 bytes a
// step: this file alone is built for them (and the bit counts of the same
// processors), and the index takes it only where the processor has them.
#if defined(__x86_64__) || defined(__i386__)
#if !defined(__AVX512BW__)
#error "line_index_avx512.cc is built with -mavx512bw -mpopcnt -mbmi"
#endif

#include <immintrin.h>

#include "console/lines/line_index_ways.h"

namespace console {
namespace {

// A comparison gives its 64 bits at once: no gathering of masks.
struct Avx512Way {
  static Marks marks(const char* p, const LineMarks& wanted) {
    const __m512i bytes = _mm512_loadu_si512(p);
    return marksOf([&](char byte) -> uint64_t { return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(byte)); },
                   wanted);
  }
};

}  // namespace

int indexAvx512(LineIndex& index, const char* bytes, int count) { return indexWith<Avx512Way>(index, bytes, count); }

}  // namespace console
#endif
