#include "console/screen/screen.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console {

namespace {

// A long report scrolls a row in with every line.
void blankRow(Screen& s, uint32_t position) {
  s.written[position % ringRows] = 0;
  Cell* const row = ringRow(s, position);
#if defined(__SSE2__)
  // Eight blank cells to a store, from a register.
  static_assert(screenColumns % 8 == 0);
  const __m128i blanks = _mm_set1_epi16(static_cast<short>(' ' | s.textAttribute << 8));
  for (int c = 0; c < screenColumns; c += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), blanks);
#else
  for (int c = 0; c < screenColumns; ++c) row[c] = {' ', s.textAttribute};
#endif
}

// In the line feed, without a call: a long report scrolls with every line.
void scrollRing(Screen& s) {
  ++s.firstRow;
  blankRow(s, s.firstRow + screenRows - 1);
  ++s.scrollCount;
}

void lineFeed(Screen& s) {
  if (s.cursorRow == screenRows)
    scrollRing(s);
  else
    ++s.cursorRow;
}

// The bytes that move the cursor or ring instead of taking a cell.
constexpr bool isControl(uint8_t byte) {
  return byte < 14 && ((1u << byte) & ((1u << '\a') | (1u << '\b') | (1u << '\n') | (1u << '\r'))) != 0;
}

}  // namespace

void scrollUp(Screen& s) { scrollRing(s); }

void putCharacter(Screen& s, uint8_t byte) {
  switch (byte) {
    case '\a': ++s.bellCount; return;
    case '\b':
      if (s.cursorColumn > 1) --s.cursorColumn;
      return;
    case '\r': s.cursorColumn = 1; return;
    case '\n': lineFeed(s); return;
    default: {
      const uint32_t position = s.firstRow + s.cursorRow - 1u;
      ringRow(s, position)[s.cursorColumn - 1] = {byte, s.textAttribute};
      uint8_t& written = s.written[position % ringRows];
      if (written < s.cursorColumn) written = s.cursorColumn;
      if (s.cursorColumn == screenColumns) {
        s.cursorColumn = 1;
        lineFeed(s);
      } else {
        ++s.cursorColumn;
      }
    }
  }
}

void putText(Screen& s, std::string_view text) {
  const uint8_t* next = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = next + text.size();
  while (next < end) {
    if (isControl(*next)) {
      // The line end of every line written, without a call.
      const uint8_t control = *next++;
      if (control == '\r') {
        s.cursorColumn = 1;
        // Mostly the line end, both bytes in one step.
        if (next < end && *next == '\n') {
          ++next;
          lineFeed(s);
        }
      } else if (control == '\n')
        lineFeed(s);
      else
        putCharacter(s, control);
      continue;
    }
    // A run of characters along the cursor's row, cell after cell.
    const uint32_t position = s.firstRow + s.cursorRow - 1u;
    Cell* row = ringRow(s, position);
    int column = s.cursorColumn;
    const uint8_t attribute = s.textAttribute;
#if defined(__SSE2__)
    {
      // Sixteen cells at a time, then eight: each byte the low half of a
      // cell, the attribute above it. A step that meets a byte below 14
      // (mostly the line end) takes the cells before it and leaves the rest
      // as they were, so that a short run costs a step, not a byte each.
      const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
      const __m128i thirteen = _mm_set1_epi8(13);
      const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      auto belowFourteen = [&](__m128i bytes) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, thirteen), bytes)));
      };
      // Eight cells, of which those where kept is set are the new ones.
      auto storeKept = [](Cell* cells, __m128i fresh, __m128i kept) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells),
                         _mm_or_si128(_mm_and_si128(kept, fresh), _mm_andnot_si128(kept, old)));
      };
      bool stopped = false;
      while (column + 15 <= screenColumns && end - next >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        const unsigned below = belowFourteen(bytes);
        Cell* const cells = row + column - 1;
        const __m128i low = _mm_unpacklo_epi8(bytes, attributes), high = _mm_unpackhi_epi8(bytes, attributes);
        if (below != 0) {
          const int taken = std::countr_zero(below);
          const __m128i kept = _mm_cmplt_epi8(positions, _mm_set1_epi8(static_cast<char>(taken)));
          storeKept(cells, low, _mm_unpacklo_epi8(kept, kept));
          storeKept(cells + 8, high, _mm_unpackhi_epi8(kept, kept));
          column += taken;
          next += taken;
          stopped = true;
          break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8), high);
        column += 16;
        next += 16;
      }
      if (!stopped && column + 7 <= screenColumns && end - next >= 8) {
        // The upper eight bytes of the register are zeros: at most eight taken.
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(next));
        const int taken = std::countr_zero(belowFourteen(bytes));
        const __m128i kept = _mm_cmplt_epi8(positions, _mm_set1_epi8(static_cast<char>(taken)));
        storeKept(row + column - 1, _mm_unpacklo_epi8(bytes, attributes), _mm_unpacklo_epi8(kept, kept));
        column += taken;
        next += taken;
      }
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
      // Eight cells at a time while none of the bytes can be a control byte:
      // each byte spread to the low half of a cell, the attribute above it.
      constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
      const uint64_t attributes = uint64_t{attribute} * 0x0100010001000100;
      auto spread = [](uint64_t four) {
        four = (four | four << 16) & 0x0000FFFF0000FFFF;
        return (four | four << 8) & 0x00FF00FF00FF00FF;
      };
      while (column + 7 <= screenColumns && end - next >= 8) {
        uint64_t bytes;
        std::memcpy(&bytes, next, sizeof bytes);
        const uint64_t low = spread(bytes & 0xFFFFFFFF) | attributes, high = spread(bytes >> 32) | attributes;
        Cell* const cells = row + column - 1;
        // The lowest bit set is exact: a false one only stands above a true one.
        const uint64_t belowFourteen = (bytes - ones * 14) & ~bytes & highs;
        if (belowFourteen != 0) {
          // The cells before the first byte below 14 (mostly the line end),
          // the rest of the eight as they were.
          const int taken = std::countr_zero(belowFourteen) / 8;
          if (taken == 0) break;
          const uint64_t lowKept = taken >= 4 ? ~uint64_t{0} : (uint64_t{1} << (16 * taken)) - 1;
          const uint64_t highKept = taken <= 4 ? 0 : (uint64_t{1} << (16 * (taken - 4))) - 1;
          uint64_t oldLow, oldHigh;
          std::memcpy(&oldLow, static_cast<const void*>(cells), sizeof oldLow);
          std::memcpy(&oldHigh, static_cast<const void*>(cells + 4), sizeof oldHigh);
          const uint64_t newLow = (low & lowKept) | (oldLow & ~lowKept),
                         newHigh = (high & highKept) | (oldHigh & ~highKept);
          std::memcpy(static_cast<void*>(cells), &newLow, sizeof newLow);
          std::memcpy(static_cast<void*>(cells + 4), &newHigh, sizeof newHigh);
          column += taken;
          next += taken;
          break;
        }
        std::memcpy(static_cast<void*>(cells), &low, sizeof low);
        std::memcpy(static_cast<void*>(cells + 4), &high, sizeof high);
        column += 8;
        next += 8;
      }
    }
#endif
    while (next < end && column <= screenColumns && !isControl(*next)) row[column++ - 1] = {*next++, attribute};
    uint8_t& written = s.written[position % ringRows];
    if (written < column - 1) written = static_cast<uint8_t>(column - 1);
    if (column > screenColumns) {
      s.cursorColumn = 1;
      lineFeed(s);
    } else {
      s.cursorColumn = static_cast<uint8_t>(column);
    }
  }
}

void clearCells(Screen& s) {
  s.firstRow += screenRows;
  for (int r = 1; r <= screenRows; ++r) blankRow(s, s.firstRow + r - 1);
  s.cursorColumn = 1;
  s.cursorRow = 1;
  ++s.clearCount;
  s.lastClearRow = s.firstRow;
}

}  // namespace console
