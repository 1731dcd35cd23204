// The pass of the line index over any width of vector: each way of marking
// (the portable, SSE2 and NEON ways of line_index.cc, line_index_avx2.cc,
// line_index_avx512.cc) compares 64 bytes with one byte at a time, and this
// loop does the rest. Only for those files, and all of it local to each: a
// file built for a wider unit must not lend its copy of a helper to the
// others.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "console/lines/line_bytes.h"
#include "console/lines/line_index.h"

namespace console {
namespace {

// One bit a byte for 64 bytes, the first byte's the lowest.
struct Marks {
  uint64_t returns;
  uint64_t ctrlZs;
  uint64_t fieldEnds;  // the marked field ends and the carriage returns
  uint64_t lineFeeds;
  uint64_t marked[2];  // the marked first bytes
};

using line_bytes::carriageReturn;
using line_bytes::ctrlZ;
using line_bytes::lineFeed;

// The Marks of 64 bytes from a way's comparison of all of them with one
// byte (matches(byte): a bit for each byte equal to it).
template <class Matches>
[[gnu::always_inline]] inline Marks marksOf(Matches matches, const LineMarks& wanted) {
  const uint64_t returns = matches(carriageReturn);
  return {returns,
          matches(ctrlZ),
          returns | matches(wanted.fieldEnd),
          matches(lineFeed),
          {matches(wanted.firstBytes[0]), matches(wanted.firstBytes[1])}};
}

// Way::marks(p, wanted) gives the Marks of the 64 bytes at p.
template <class Way>
int indexWith(LineIndex& index, const char* bytes, int count) {
  int word = 0;
  // The last word with a listed carriage return, and its bits.
  int lastEndsWord = -1;
  uint64_t lastEnds = 0;
  int limit = count;
  // The carriage returns of the word before, and those of them that a line
  // feed follows, for the lines that start across the words' edge.
  uint64_t returnsBefore = 0, pairsBefore = 0;
  // Copied, so that no store into the index makes them load again.
  const LineMarks wanted = index.marks;
  index.markedWith = wanted;
  for (int at = 0; at < count; at += 64, ++word) {
    Marks m;
    if (count - at >= 64) {
      m = Way::marks(bytes + at, wanted);
    } else {
      // The last bytes, fewer than 64: those past count are zeros, marked
      // as nothing (a zero byte that is marked is no line's start).
      char last[64] = {};
      std::memcpy(last, bytes + at, static_cast<size_t>(count - at));
      m = Way::marks(last, wanted);
    }
    index.fieldEnds[word] = m.fieldEnds;
    index.marked[0][word] = m.marked[0];
    index.marked[1][word] = m.marked[1];
    if (m.ctrlZs != 0) {
      limit = at + __builtin_ctzll(m.ctrlZs);
      m.returns &= (uint64_t{1} << (limit - at)) - 1;  // those before it
    }
    // A line starts after a carriage return, or after the line feed that
    // directly follows one.
    const uint64_t afterReturns = m.returns << 1 | returnsBefore >> 63;
    const uint64_t pairs = afterReturns & m.lineFeeds;
    index.starts[word] = (afterReturns & ~m.lineFeeds) | pairs << 1 | pairsBefore >> 63;
    index.ends[word] = m.returns;
    returnsBefore = m.returns;
    pairsBefore = pairs;
    if (m.returns != 0) {
      lastEndsWord = word;
      lastEnds = m.returns;
    }
    if (m.ctrlZs != 0) break;
  }
  index.lastEnd = lastEndsWord < 0 ? -1 : lastEndsWord * 64 + 63 - std::countl_zero(lastEnds);
  return limit;
}

}  // namespace
}  // namespace console
