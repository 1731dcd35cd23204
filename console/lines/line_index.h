// Where the lines of a text file's buffer end, found for the whole buffer
// in one pass, a vector of bytes at a time: the carriage returns before the
// first Ctrl-Z, the lines' starts and the bytes that a reader asks for, as
// one bit a byte. A line then costs a few steps whatever its length,
// wherever it lies.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "console/base/invariant.h"
#include "console/lines/line_bytes.h"

namespace console {

// Positions are 16 bits.
constexpr int maxIndexedBytes = 1 << 16;

// The bytes that a reader has the index mark: two first bytes of lines
// that it tells apart from the rest, and the byte that ends a line's first
// field.
struct LineMarks {
  char firstBytes[2] = {};
  char fieldEnd = 0;
};

struct LineIndex {
  // Where the last carriage return listed stands; -1 when none is.
  int lastEnd = -1;
  // Bit i % 64 of word i / 64: byte i is a carriage return that the index
  // lists (those before the first Ctrl-Z), so that a line's end is the first
  // bit from its start. The last word is never written: room for firstBitFrom's
  // load of 64 bits from the bytes of the one before.
  uint64_t ends[maxIndexedBytes / 64 + 1] = {};
  // The same for the field ends (markedWith.fieldEnd) and carriage returns,
  // so that the end of a line's first field, or of the line, is the first
  // bit from its start.
  uint64_t fieldEnds[maxIndexedBytes / 64 + 1] = {};
  // Bit i: a line starts at byte i after a listed carriage return (and the
  // line feed right after it), so that a whole word of lines is a few bit
  // operations; the first line of the bytes has none.
  uint64_t starts[maxIndexedBytes / 64] = {};
  // Bit i of marked[k]: byte i is markedWith.firstBytes[k], so that a
  // reader can tell the lines that begin with one from the rest without a
  // look at each.
  uint64_t marked[2][maxIndexedBytes / 64] = {};
  LineMarks markedWith;
  // The bytes to mark, taken into markedWith as the index is made.
  LineMarks marks;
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

// lastEnd's carriage return no longer listed, for one whose line feed may
// come with the next block: the one before it is the last.
void unlistLastEnd(LineIndex& index);

// Where the first bit of the index's words from bit from on stands, one set
// at or after it being written. On a little-endian processor the 64 bits
// from the byte that holds from's bit are one load wherever from stands, so
// that every bit within 57 of it, as good as every line's field end or end, is
// found without a branch that a line's place in its word decides.
inline int firstBitFrom(const uint64_t* words, int from) {
  // Unsigned, so that the divisions are shifts and masks.
  const unsigned at = static_cast<unsigned>(from);
  uint64_t bits;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, reinterpret_cast<const char*>(words) + at / 8, sizeof bits);
    bits >>= at % 8;
  } else {
    bits = words[at / 64] >> (at % 64);
  }
  if (bits != 0) [[likely]]
    return from + std::countr_zero(bits);
  // Further on, word by word.
  unsigned word = at / 64;
  bits = words[word] >> (at % 64);
  if (bits != 0) return from + std::countr_zero(bits);
  do bits = words[++word];
  while (bits == 0);
  return static_cast<int>(word * 64) + std::countr_zero(bits);
}

// Where the first field end or carriage return from byte from on stands,
// by the index: for a line that the index lists, the end of its first field.
inline int firstFieldEnd(const LineIndex& index, int from) { return firstBitFrom(index.fieldEnds, from); }

// Where the first listed carriage return from byte from on stands: the end
// of the line at from, which must be at most lastEnd.
inline int nextEnd(const LineIndex& index, int from) {
  CONSOLE_INVARIANT(from <= index.lastEnd);
  const int end = firstBitFrom(index.ends, from);
  CONSOLE_INVARIANT(end <= index.lastEnd);
  return end;
}

// The line rule on a line whose end the index of bytes lists: the line is
// [position, its carriage return), and position goes past that and one line
// feed directly after it, as the index lists no carriage return in the
// bytes' last byte. Returns where the carriage return stands.
inline int takeListedLine(const LineIndex& index, const char* bytes, int& position) {
  const int end = nextEnd(index, position);
  position = end + 1 + static_cast<int>(bytes[end + 1] == line_bytes::lineFeed);
  return end;
}

}  // namespace console
