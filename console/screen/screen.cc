#include "console/screen/screen.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console {

namespace {

// The bytes that move the cursor or ring instead of taking a cell.
constexpr bool isControl(uint8_t byte) {
  return byte < 14 && ((1u << byte) & ((1u << '\a') | (1u << '\b') | (1u << '\n') | (1u << '\r'))) != 0;
}

// Runs of characters are looked at and put into cells a step of bytes at a
// time: each step marks its bytes below 14 (the control bytes among them),
// and puts its bytes into cells, each byte the low half of a cell and the
// attribute, spread as Spread holds it, above it. Each way is a struct of
// these; the portable one is built everywhere, and the SSE2 one beside it
// where the compiler has SSE2 (on x86-64 every processor runs it, so that
// it is taken without asking).
struct PortableCells {
  // Eight bytes at a time where the bytes' order makes that simple, one at a
  // time elsewhere.
  static constexpr bool eightAtATime = std::endian::native == std::endian::little;
  static constexpr int stepBytes = eightAtATime ? 8 : 1;
  using Spread = uint64_t;

  static Spread spread(uint8_t attribute) { return uint64_t{attribute} * 0x0100010001000100; }

  // The low seven bits of each byte raised by 0x72 reach its top bit from 14
  // on and never carry into the next byte: every byte is told apart on its own.
  static unsigned belowFourteen(const uint8_t* bytes) {
    if constexpr (!eightAtATime) return *bytes < 14 ? 1 : 0;
    constexpr uint64_t lowSeven = 0x7F7F7F7F7F7F7F7F, raise = 0x7272727272727272, highs = 0x8080808080808080;
    uint64_t eight;
    std::memcpy(&eight, bytes, sizeof eight);
    unsigned below = 0;
    for (uint64_t marks = ~(((eight & lowSeven) + raise) | eight) & highs; marks != 0; marks &= marks - 1)
      below |= 1u << (std::countr_zero(marks) / 8);
    return below;
  }

  static void putStep(Cell* cells, const uint8_t* bytes, Spread attributes) {
    if constexpr (!eightAtATime) {
      cells[0] = {bytes[0], static_cast<uint8_t>(attributes >> 8)};
      return;
    }
    auto spreadFour = [](uint64_t four) {
      four = (four | four << 16) & 0x0000FFFF0000FFFF;
      return (four | four << 8) & 0x00FF00FF00FF00FF;
    };
    uint64_t eight;
    std::memcpy(&eight, bytes, sizeof eight);
    const uint64_t low = spreadFour(eight & 0xFFFFFFFF) | attributes, high = spreadFour(eight >> 32) | attributes;
    std::memcpy(static_cast<void*>(cells), &low, sizeof low);
    std::memcpy(static_cast<void*>(cells + 4), &high, sizeof high);
  }

  static void putShortRun(Cell* cells, const uint8_t* bytes, int length, Spread, uint8_t attribute) {
    for (int i = 0; i < length; ++i) cells[i] = {bytes[i], attribute};
  }

  static void blankCells(Cell* cells, int count, uint8_t attribute) {
    for (int c = 0; c < count; ++c) cells[c] = {' ', attribute};
  }
};

#if defined(__SSE2__)
// Sixteen bytes a step: on every x86-64.
struct Sse2Cells {
  static constexpr int stepBytes = 16;
  using Spread = __m128i;

  static Spread spread(uint8_t attribute) { return _mm_set1_epi8(static_cast<char>(attribute)); }

  // A bit for each byte below 14.
  static unsigned belowFourteen(const uint8_t* bytes) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(sixteen, _mm_set1_epi8(13)), sixteen)));
  }

  static void putStep(Cell* cells, const uint8_t* bytes, Spread attributes) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(sixteen, attributes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8), _mm_unpackhi_epi8(sixteen, attributes));
  }

  static void putEight(Cell* cells, const uint8_t* bytes, Spread attributes) {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(eight, attributes));
  }

  // A run shorter than a step: two steps of eight that meet or overlap.
  static void putShortRun(Cell* cells, const uint8_t* bytes, int length, Spread attributes, uint8_t attribute) {
    if (length >= 8) {
      putEight(cells, bytes, attributes);
      putEight(cells + length - 8, bytes + length - 8, attributes);
      return;
    }
    for (int i = 0; i < length; ++i) cells[i] = {bytes[i], attribute};
  }

  // Eight blank cells to a store, from a register.
  static void blankCells(Cell* cells, int count, uint8_t attribute) {
    static_assert(screenColumns % 8 == 0);
    const __m128i blanks = _mm_set1_epi16(static_cast<short>(' ' | attribute << 8));
    for (int c = 0; c < count; c += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + c), blanks);
  }
};
#endif

// The run's characters into its cells. The last step ends where the run
// does, over cells that the step before took already, so that no cell after
// the run is touched and none needs to be read back.
template <class W>
void putRun(Cell* cells, const uint8_t* bytes, int length, uint8_t attribute) {
  const typename W::Spread attributes = W::spread(attribute);
  if (length < W::stepBytes) {
    W::putShortRun(cells, bytes, length, attributes, attribute);
    return;
  }
  for (int i = 0; i < length - W::stepBytes; i += W::stepBytes) W::putStep(cells + i, bytes + i, attributes);
  W::putStep(cells + length - W::stepBytes, bytes + length - W::stepBytes, attributes);
}

// Of the bytes from p on, fewer than a step before limit, where the first
// below 14 is; -1 when there is none. The step's bytes before limit are
// read where the text, which starts at first, has them, so that the line
// end after a run costs a step, not a byte each.
template <class W>
int lastBelowFourteen(const uint8_t* first, const uint8_t* p, const uint8_t* limit) {
  const int left = static_cast<int>(limit - p);
  if (limit - first >= W::stepBytes) {
    const unsigned below = W::belowFourteen(limit - W::stepBytes) >> (W::stepBytes - left);
    return below != 0 ? std::countr_zero(below) : -1;
  }
  for (int i = 0; i < left; ++i)
    if (p[i] < 14) return i;
  return -1;
}

// How many bytes from next on, up to limit, are characters: up to the first
// control byte.
template <class W>
int runLength(const uint8_t* first, const uint8_t* next, const uint8_t* limit) {
  const uint8_t* p = next;
  for (;;) {
    int at;
    if (limit - p >= W::stepBytes) {
      const unsigned below = W::belowFourteen(p);
      if (below == 0) {
        p += W::stepBytes;
        continue;
      }
      at = std::countr_zero(below);
    } else {
      if (p == limit || (at = lastBelowFourteen<W>(first, p, limit)) < 0) return static_cast<int>(limit - next);
    }
    if (isControl(p[at])) return static_cast<int>(p - next) + at;
    p += at + 1;
  }
}

// The row that comes round again in the ring is blanked only as far as it
// was written when the blanks beyond are in the attribute already: those
// are the cells that no operation has set since they were blanked, the last
// cell among them while the row is not written to its end. A long report
// scrolls a row in with every line.
template <class W>
void blankRow(Screen& s, uint32_t position, uint8_t attribute, bool whole) {
  uint8_t& written = s.written[position % ringRows];
  Cell* const row = ringRow(s, position);
  const bool blanksBeyond = !whole && written < screenColumns && row[screenColumns - 1].attribute == attribute;
  W::blankCells(row, blanksBeyond ? written : screenColumns, attribute);
  written = 0;
}

template <class W>
void scrollRing(Screen& s) {
  ++s.firstRow;
  blankRow<W>(s, s.firstRow + screenRows - 1, s.textAttribute, false);
  ++s.scrollCount;
}

template <class W>
void lineFeed(Screen& s) {
  if (s.cursorRow == screenRows)
    scrollRing<W>(s);
  else
    ++s.cursorRow;
}

// What a long report writes, from column 1 of the bottom row: lines of
// fewer than 80 characters, each with its line end, each a scroll; the
// ring's position and the attribute kept here instead of read back after
// every store. The steps of a line without a byte below 14 go into the
// cells as they are looked at: a line that turns out to be none of these
// leaves them as the character output puts them there too. Returns where
// it stopped: at the end, or at the first line that is not one of these.
template <class W>
const uint8_t* putLines(Screen& s, const uint8_t* first, const uint8_t* next, const uint8_t* end) {
  uint32_t firstRow = s.firstRow;
  const uint8_t attribute = s.textAttribute;
  const typename W::Spread attributes = W::spread(attribute);
  while (next < end) {
    const uint32_t position = firstRow + screenRows - 1;
    // An empty line, as between a warning and its block: only the scroll.
    if (*next == '\r' && end - next >= 2 && next[1] == '\n') {
      ++firstRow;
      blankRow<W>(s, firstRow + screenRows - 1, attribute, false);
      next += 2;
      continue;
    }
    const uint8_t* const limit = end - next > screenColumns ? next + screenColumns : end;
    Cell* const row = ringRow(s, position);
    const uint8_t* p = next;
    int at;
    for (;;) {
      if (limit - p < W::stepBytes) {
        if (p == limit || (at = lastBelowFourteen<W>(first, p, limit)) < 0) at = -1;
        break;
      }
      const unsigned below = W::belowFourteen(p);
      if (below != 0) {
        at = std::countr_zero(below);
        break;
      }
      W::putStep(row + (p - next), p, attributes);
      p += W::stepBytes;
    }
    if (at < 0) break;
    const uint8_t* const lineEnd = p + at;
    if (*lineEnd != '\r' || end - lineEnd < 2 || lineEnd[1] != '\n') break;
    const int length = static_cast<int>(lineEnd - next);
    if (length >= W::stepBytes)
      W::putStep(row + length - W::stepBytes, lineEnd - W::stepBytes, attributes);
    else
      W::putShortRun(row, next, length, attributes, attribute);
    uint8_t& written = s.written[position % ringRows];
    if (written < length) written = static_cast<uint8_t>(length);
    ++firstRow;
    blankRow<W>(s, firstRow + screenRows - 1, attribute, false);
    next = lineEnd + 2;
  }
  s.scrollCount += firstRow - s.firstRow;
  s.firstRow = firstRow;
  return next;
}

template <class W>
void putCharacterWith(Screen& s, uint8_t byte) {
  switch (byte) {
    case '\a': ++s.bellCount; return;
    case '\b':
      if (s.cursorColumn > 1) --s.cursorColumn;
      return;
    case '\r': s.cursorColumn = 1; return;
    case '\n': lineFeed<W>(s); return;
    default: {
      const uint32_t position = s.firstRow + s.cursorRow - 1u;
      ringRow(s, position)[s.cursorColumn - 1] = {byte, s.textAttribute};
      uint8_t& written = s.written[position % ringRows];
      if (written < s.cursorColumn) written = s.cursorColumn;
      if (s.cursorColumn == screenColumns) {
        s.cursorColumn = 1;
        lineFeed<W>(s);
      } else {
        ++s.cursorColumn;
      }
    }
  }
}

template <class W>
void putTextWith(Screen& s, std::string_view text) {
  const uint8_t* const first = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* next = first;
  const uint8_t* const end = next + text.size();
  while (next < end) {
    if (s.cursorColumn == 1 && s.cursorRow == screenRows) {
      next = putLines<W>(s, first, next, end);
      if (next == end) return;
    }
    if (isControl(*next)) {
      // The line end of every line written, both bytes in one step.
      if (*next == '\r' && end - next >= 2 && next[1] == '\n') {
        s.cursorColumn = 1;
        lineFeed<W>(s);
        next += 2;
      } else {
        putCharacterWith<W>(s, *next++);
      }
      continue;
    }
    // A run of characters along the cursor's row, as far as the row goes.
    const int column = s.cursorColumn;
    const int room = screenColumns + 1 - column;
    const int length = runLength<W>(first, next, end - next > room ? next + room : end);
    const uint32_t position = s.firstRow + s.cursorRow - 1u;
    putRun<W>(ringRow(s, position) + column - 1, next, length, s.textAttribute);
    next += length;
    uint8_t& written = s.written[position % ringRows];
    const int after = column + length;
    if (written < after - 1) written = static_cast<uint8_t>(after - 1);
    if (after > screenColumns) {
      s.cursorColumn = 1;
      lineFeed<W>(s);
    } else {
      s.cursorColumn = static_cast<uint8_t>(after);
    }
  }
}

template <class W>
void clearCellsWith(Screen& s) {
  s.firstRow += screenRows;
  for (int r = 1; r <= screenRows; ++r) blankRow<W>(s, s.firstRow + r - 1, s.textAttribute, true);
  s.cursorColumn = 1;
  s.cursorRow = 1;
  ++s.clearCount;
  s.lastClearRow = s.firstRow;
}

// The way of this build: SSE2 where every processor that runs it has it.
#if defined(__SSE2__)
using Chosen = Sse2Cells;
#else
using Chosen = PortableCells;
#endif

}  // namespace

std::span<const ScreenWay> screenWays() {
  static const ScreenWay ways[] = {
    {"portable", putTextWith<PortableCells>, putCharacterWith<PortableCells>},
#if defined(__SSE2__)
    {"sse2", putTextWith<Sse2Cells>, putCharacterWith<Sse2Cells>},
#endif
  };
  return ways;
}

void scrollUp(Screen& s) { scrollRing<Chosen>(s); }

void putCharacter(Screen& s, uint8_t byte) { putCharacterWith<Chosen>(s, byte); }

void putText(Screen& s, std::string_view text) { putTextWith<Chosen>(s, text); }

// Every row blank in full: cells may have been set without the character
// output (a console read back at the start).
void clearCells(Screen& s) { clearCellsWith<Chosen>(s); }

}  // namespace console
