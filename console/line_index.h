// Where the lines of a text file's buffer end, found for the whole buffer
// in one pass, a vector of bytes at a time: the carriage returns before the
// first Ctrl-Z as a list of positions, and the blanks as one bit a byte. A
// line then costs a few steps whatever its length, wherever it lies.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace console {

// Positions are 16 bits.
constexpr int maxIndexedBytes = 1 << 16;

struct LineIndex {
  int count = 0;  // carriage returns listed
  int next = 0;   // the first one not taken yet
  // In order. The room behind is written past the last one and never read.
  uint16_t ends[maxIndexedBytes + 64];
  // Bit i % 64 of word i / 64: byte i is a blank or a carriage return, so
  // that a line's first blank, or its end, is the first bit from its start.
  uint64_t stops[maxIndexedBytes / 64];
};

// Indexes the count bytes at bytes (at most maxIndexedBytes), 64 a step up
// to the first Ctrl-Z; returns its position, or count.
using IndexBytes = int(LineIndex& index, const char* bytes, int count);

// The ways of indexing that this build has, the portable one first; runs is
// false for one that this processor lacks.
struct LineIndexer {
  const char* name;
  IndexBytes* index;
  bool runs;
};
std::span<const LineIndexer> lineIndexers();

// The same with the widest way that this processor runs.
int indexLines(LineIndex& index, const char* bytes, int count);

// Where the first blank or carriage return from byte from on stands, by
// the index: for a line that the index lists, its first blank or its end.
// Most lines find it in the rest of the word of their start, in one step;
// a second word shifted in would cost more than the branch it saves.
inline int firstStop(const LineIndex& index, int from) {
  // Unsigned, so that the word and the shift are a shift and a mask.
  unsigned word = static_cast<unsigned>(from) / 64;
  uint64_t bits = index.stops[word] >> (static_cast<unsigned>(from) % 64);
  if (bits != 0) [[likely]]
    return from + std::countr_zero(bits);
  do bits = index.stops[++word];
  while (bits == 0);
  return static_cast<int>(word * 64) + std::countr_zero(bits);
}

}  // namespace console
