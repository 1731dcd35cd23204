#include "blockmap/program_lines.h"

#include <bit>
#include <cstdint>

namespace blockmap {
namespace {

using console::LineIndex;

// A line's bytes before its first blank and the blank (or its end) are a
// run of bytes that end no field, and the field end after it: a one added
// at the line's start carries through the run and stops in the field end,
// so that the bits that the sum changes are the line's count, and the runs
// of a word's lines are one addition, the carry going on into the next
// word. Inlined into each way, so that the bit counts are the instructions
// that way has.
[[gnu::always_inline]] inline int tallyWith(const LineIndex& index, int from, LineTally& tally, int& lastLine) {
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
    if ((starts & index.marked[0][word]) != 0 || index.fieldEnds[word + 1] == 0) break;
    const uint64_t tallied = starts & ~index.marked[1][word];
    const uint64_t running = ~index.fieldEnds[word];
    uint64_t added;
    const bool carried = __builtin_add_overflow(running, tallied, &added);
    const bool carriedOn = __builtin_add_overflow(added, carry, &added);
    sum.counted += __builtin_popcountll(added ^ running);
    sum.lines += __builtin_popcountll(tallied);
    if (starts != 0) {
      lastStartsWord = word;
      lastStarts = starts;
    }
    carry = carried || carriedOn ? 1 : 0;
  }
  // The run that goes on into that word ends at its first field end.
  if (carry != 0) sum.counted += std::countr_zero(index.fieldEnds[word]) + 1;
  tally.lines += sum.lines;
  tally.counted += sum.counted;
  lastLine = lastStarts == 0 ? -1 : static_cast<int>(lastStartsWord * 64) + 63 - std::countl_zero(lastStarts);
  return static_cast<int>(word * 64);
}

int tallyPortable(const LineIndex& index, int from, LineTally& tally, int& lastLine) {
  return tallyWith(index, from, tally, lastLine);
}

#if defined(__x86_64__) || defined(__i386__)
// With the bit count and the bit scans of the processors that have them.
[[gnu::target("popcnt,bmi")]] int tallyBitCounts(const LineIndex& index, int from, LineTally& tally, int& lastLine) {
  return tallyWith(index, from, tally, lastLine);
}

bool runsBitCounts() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
}
#endif

// The fastest way that runs: the last.
TallyWords* fastestTallier() {
  TallyWords* fastest = nullptr;
  for (const WordTallier& t : wordTalliers())
    if (t.runs) fastest = t.tally;
  return fastest;
}

}  // namespace

std::span<const WordTallier> wordTalliers() {
  static const WordTallier talliers[] = {
    {"portable", tallyPortable, true},
#if defined(__x86_64__) || defined(__i386__)
    {"bit counts", tallyBitCounts, runsBitCounts()},
#endif
  };
  return talliers;
}

int tallyWords(const LineIndex& index, int from, LineTally& tally, int& lastLine) {
  static TallyWords* const fastest = fastestTallier();
  return fastest(index, from, tally, lastLine);
}

}  // namespace blockmap
