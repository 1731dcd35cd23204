// The pass of the line index over any width of vector: each way of marking
// (line_index.cc, line_index_avx2.cc) gives the three masks of 64 bytes and
// this loop does the rest. Only for those files, and all of it
// local to each: a file built for a wider unit must not lend its copy of a
// helper to the others.
#pragma once

#include <cstdint>
#include <cstring>

#include "console/files/line_bytes.h"
#include "console/line_index.h"

namespace console {
namespace {

// One bit a byte for 64 bytes, the first byte's the lowest.
struct Marks {
  uint64_t returns;
  uint64_t ctrlZs;
  uint64_t stops;  // blanks and carriage returns
};

constexpr char markedReturn = line_bytes::carriageReturn;
constexpr char markedCtrlZ = line_bytes::endOfFileMark;
constexpr char markedBlank = ' ';

// The positions of the bits, in order: four written whether there are
// that many or not, then four more the same way, so that the number of
// line ends in a word, which differs from word to word, seldom decides a
// branch. Where the processor is not known to count bits itself, they are
// counted as they are written rather than by a call of the library.
[[gnu::always_inline]] inline uint16_t* listEnds(uint16_t* out, uint64_t bits, int base) {
  constexpr uint64_t stop = uint64_t{1} << 63;  // so that no bit scan meets zero
#if defined(__POPCNT__) || defined(__aarch64__)
  const int n = __builtin_popcountll(bits);
  int i = 0;
#pragma GCC unroll 4
  for (; i < 4; ++i, bits &= bits - 1) out[i] = static_cast<uint16_t>(base + __builtin_ctzll(bits | stop));
  if (n > 4) {
#pragma GCC unroll 4
    for (; i < 8; ++i, bits &= bits - 1) out[i] = static_cast<uint16_t>(base + __builtin_ctzll(bits | stop));
    for (; bits != 0; ++i, bits &= bits - 1) out[i] = static_cast<uint16_t>(base + __builtin_ctzll(bits));
  }
  return out + n;
#else
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i, bits &= bits - 1) {
    *out = static_cast<uint16_t>(base + __builtin_ctzll(bits | stop));
    out += bits != 0 ? 1 : 0;
  }
  for (; bits != 0; bits &= bits - 1) *out++ = static_cast<uint16_t>(base + __builtin_ctzll(bits));
  return out;
#endif
}

// Lanes::marks(p) gives the Marks of the 64 bytes at p.
template <class Lanes>
int indexWith(LineIndex& index, const char* bytes, int count) {
  uint16_t* out = index.ends;
  int word = 0;
  int limit = count;
  for (int at = 0; at < count; at += 64, ++word) {
    Marks m;
    if (count - at >= 64) {
      m = Lanes::marks(bytes + at);
    } else {
      // The last bytes, fewer than 64: those past count are zeros, marked
      // as nothing.
      char last[64] = {};
      std::memcpy(last, bytes + at, static_cast<size_t>(count - at));
      m = Lanes::marks(last);
    }
    index.stops[word] = m.stops;
    if (m.ctrlZs != 0) {
      limit = at + __builtin_ctzll(m.ctrlZs);
      out = listEnds(out, m.returns & ((uint64_t{1} << (limit - at)) - 1), at);  // those before it
      break;
    }
    out = listEnds(out, m.returns, at);
  }
  index.count = static_cast<int>(out - index.ends);
  index.next = 0;
  return limit;
}

}  // namespace
}  // namespace console
