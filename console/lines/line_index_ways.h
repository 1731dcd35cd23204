// The pass of the line index over any width of vector: each way of marking
// (line_index.cc, line_index_avx2.cc) gives the three masks of 64 bytes and
// this loop does the rest. Only for those files, and all of it
// local to each: a file built for a wider unit must not lend its copy of a
// helper to the others.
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
  uint64_t stops;  // blanks and carriage returns
  uint64_t lineFeeds;
  uint64_t marked[2];  // the index's marked bytes
};

constexpr char markedReturn = line_bytes::carriageReturn;
constexpr char markedCtrlZ = line_bytes::endOfFileMark;
constexpr char markedBlank = ' ';
constexpr char markedLineFeed = line_bytes::lineFeed;

// The Marks of 64 bytes from a way's comparison of all of them with one
// byte (matches(byte): a bit for each byte equal to it).
template <class Matches>
[[gnu::always_inline]] inline Marks marksOf(Matches matches, const char (&markedBytes)[2]) {
  const uint64_t returns = matches(markedReturn);
  return {returns,
          matches(markedCtrlZ),
          returns | matches(markedBlank),
          matches(markedLineFeed),
          {matches(markedBytes[0]), matches(markedBytes[1])}};
}

// Lanes::marks(p, markedBytes) gives the Marks of the 64 bytes at p.
template <class Lanes>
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
  const char markedBytes[2] = {index.marks[0], index.marks[1]};
  index.markedBytes[0] = markedBytes[0];
  index.markedBytes[1] = markedBytes[1];
  for (int at = 0; at < count; at += 64, ++word) {
    Marks m;
    if (count - at >= 64) {
      m = Lanes::marks(bytes + at, markedBytes);
    } else {
      // The last bytes, fewer than 64: those past count are zeros, marked
      // as nothing (a zero byte that is marked is no line's start).
      char last[64] = {};
      std::memcpy(last, bytes + at, static_cast<size_t>(count - at));
      m = Lanes::marks(last, markedBytes);
    }
    index.stops[word] = m.stops;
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

// A line's bytes before its first stop and the stop are a run of bytes
// that are no stops, and the stop after it: a one added at the line's start
// carries through the run and stops in the stop, so that the bits that the
// sum changes are the line's count, and the runs of a word's lines are one
// addition, the carry going on into the next word.
int tallyWith(const LineIndex& index, int from, LineTally& tally, int& lastLine) {
  const unsigned lastWord = static_cast<unsigned>(index.lastEnd) / 64;
  unsigned word = static_cast<unsigned>(from) / 64;
  // The line at from counts whether or not a listed end stands before it.
  uint64_t starts = (index.starts[word] | uint64_t{1} << (from % 64)) & ~uint64_t{0} << (from % 64);
  uint64_t carry = 0;
  // The last word with a line's start taken, and its starts.
  unsigned lastStartsWord = 0;
  uint64_t lastStarts = 0;
  LineTally sum;
  for (; word < lastWord; starts = index.starts[++word]) {
    if ((starts & index.marked[0][word]) != 0 || index.stops[word + 1] == 0) break;
    const uint64_t tallied = starts & ~index.marked[1][word];
    const uint64_t running = ~index.stops[word];
    uint64_t added;
    const bool carried = __builtin_add_overflow(running, tallied, &added);
    const bool carriedOn = __builtin_add_overflow(added, carry, &added);
    sum.counted += std::popcount(added ^ running);
    sum.lines += std::popcount(tallied);
    if (starts != 0) {
      lastStartsWord = word;
      lastStarts = starts;
    }
    carry = carried || carriedOn ? 1 : 0;
  }
  // The run that goes on into that word ends at its first stop.
  if (carry != 0) sum.counted += std::countr_zero(index.stops[word]) + 1;
  tally.lines += sum.lines;
  tally.counted += sum.counted;
  lastLine = lastStarts == 0 ? -1 : static_cast<int>(lastStartsWord * 64) + 63 - std::countl_zero(lastStarts);
  return static_cast<int>(word * 64);
}

}  // namespace
}  // namespace console
