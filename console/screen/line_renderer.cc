#include "console/screen/line_renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/text/cp437.h"

namespace console {

namespace {

bool blankCharacter(uint8_t c) { return c == ' ' || c == 0; }

// The cells of a ring position up to the last that is not blank, looked
// for from where the row's writing ended.
int usedLength(const Screen& s, uint32_t position) {
  const Cell* row = ringRow(s, position);
  int last = s.written[position % ringRows];
  while (last > 0 && blankCharacter(row[last - 1].character)) --last;
  return last;
}

bool blankRow(const Screen& s, uint32_t position) { return usedLength(s, position) == 0; }

int lastNonBlankRow(const Screen& s) {
  for (int r = screenRows; r >= 1; --r)
    if (!blankRow(s, s.firstRow + r - 1)) return r;
  return 0;
}

// The longest line a row makes: four UTF-8 bytes a cell and the line end.
constexpr int maxLineBytes = screenColumns * 4 + 1;

// The ways of the printable ASCII at a row's start, each its own glyph, a
// step of cells at a time: each gives the cell where it stopped (before the
// first that it leaves to the glyph rule) and the bytes it put into line.
// The portable way is built everywhere, the SSE2 one beside it where the
// compiler has SSE2 (on x86-64 every processor runs it, so that it is taken
// without asking). Inlined into the loops over the rows, with the constants
// loaded once: most rows of a long report are short.
struct PortableRows {
  [[gnu::always_inline]] static int printable(const Cell* row, int last, char* line, int& n) {
    int c = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight cells at a time: the characters are the low bytes of the cells.
      constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
      auto characters = [](uint64_t cells) {
        cells &= 0x00FF00FF00FF00FF;
        cells = (cells | cells >> 8) & 0x0000FFFF0000FFFF;
        return (cells | cells >> 16) & 0x00000000FFFFFFFF;
      };
      for (; c + 8 <= last; c += 8) {
        uint64_t low, high;
        std::memcpy(&low, row + c, sizeof low);
        std::memcpy(&high, row + c + 4, sizeof high);
        const uint64_t bytes = characters(low) | characters(high) << 32;
        // None below 20 and none of 7F and above (a carry only rejects more).
        if ((((bytes - ones * 0x20) & ~bytes) | (bytes + ones) | bytes) & highs) break;
        std::memcpy(line + n, &bytes, sizeof bytes);
        n += 8;
      }
    }
    return c;
  }
};

#if defined(__SSE2__)
struct Sse2Rows {
  // Sixteen cells at a time; the last step takes what is left of the row's
  // text, the cells after it read but not looked at (a row holds whole
  // steps), and stores sixteen bytes of which the line keeps those of the
  // text. Printable is 20 to 7E: raised by 60 those are the signed bytes
  // below -33.
  [[gnu::always_inline]] static int printable(const Cell* row, int last, char* line, int& n) {
    static_assert(screenColumns % 16 == 0);
    const __m128i lowBytes = _mm_set1_epi16(0x00FF), raise = _mm_set1_epi8(0x60), above = _mm_set1_epi8(-33);
    auto printableBits = [&](__m128i characters) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(above, _mm_add_epi8(characters, raise))));
    };
    auto characters = [&](int at) {
      const __m128i left = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)), lowBytes);
      const __m128i right = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at + 8)), lowBytes);
      return _mm_packus_epi16(left, right);
    };
    int c = 0;
    for (; c + 16 <= last; c += 16, n += 16) {
      const __m128i sixteen = characters(c);
      if (printableBits(sixteen) != 0xFFFF) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n), sixteen);
    }
    if (c < last && last - c < 16) {
      const __m128i sixteen = characters(c);
      const unsigned looked = (1u << (last - c)) - 1;
      if ((printableBits(sixteen) & looked) == looked) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n), sixteen);
        n += last - c;
        c = last;
      }
    }
    return c;
  }
};
#endif

// The row at a ring position as a line into line, which has room for
// maxLineBytes; the bytes it took.
template <class W>
[[gnu::always_inline]] inline int renderRow(const Screen& s, uint32_t position, char* line) {
  const Cell* row = ringRow(s, position);
  const int last = usedLength(s, position);
  int n = 0;
  int c = W::printable(row, last, line, n);
  for (; c < last; ++c) {
    const uint8_t b = row[c].character;
    if (b >= 0x20 && b < 0x7F)
      line[n++] = static_cast<char>(b);  // ASCII is its own glyph
    else
      n += glyphUtf8(b, line + n);
  }
  line[n++] = '\n';
  return n;
}

// Rows rendered into one buffer and appended at once: a long report has
// a present every few rows, and most rows are short.
struct RowLines {
  char bytes[leftRowsKept * maxLineBytes];
  int length = 0;
};
static_assert(leftRowsKept >= screenRows, "the rows still on the screen fit as well");

template <class W>
[[gnu::always_inline]] inline void appendRow(const Screen& s, uint32_t position, RowLines& lines) {
  lines.length += renderRow<W>(s, position, lines.bytes + lines.length);
}

// Program-wide, as it is too large for every stack.
RowLines rowLines;

template <class W>
void renderLeavingRowsWith(const Screen& screen, LinesWritten& written, std::string& out) {
  // Counted from the first row not yet written.
  uint32_t count = screen.firstRow - written.firstRow;
  if (count > static_cast<uint32_t>(leftRowsKept)) count = leftRowsKept;  // the older ones are gone
  const uint32_t from = screen.firstRow - count;
  // The blank rows at the bottom of the screen cleared last are no lines.
  uint32_t skipFrom = count, skipTo = count;
  const uint32_t clearedAt = screen.lastClearRow - from;
  if (screen.clearCount != written.clearCount && clearedAt >= static_cast<uint32_t>(screenRows) && clearedAt <= count) {
    skipTo = clearedAt;
    skipFrom = clearedAt;
    while (skipFrom > clearedAt - screenRows && blankRow(screen, from + skipFrom - 1)) --skipFrom;
  }
  RowLines& lines = rowLines;
  lines.length = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (i < skipFrom || i >= skipTo) appendRow<W>(screen, from + i, lines);
  out.append(lines.bytes, static_cast<size_t>(lines.length));
  written.firstRow = screen.firstRow;
  written.clearCount = screen.clearCount;
}

template <class W>
void renderRemainingRowsWith(const Screen& s, std::string& out) {
  int last = lastNonBlankRow(s);
  if (s.cursorColumn > 1) last = std::max<int>(last, s.cursorRow);
  RowLines& lines = rowLines;
  lines.length = 0;
  for (int r = 1; r <= last; ++r) appendRow<W>(s, s.firstRow + r - 1, lines);
  out.append(lines.bytes, static_cast<size_t>(lines.length));
}

// The way of this build: SSE2 where every processor that runs it has it.
#if defined(__SSE2__)
using Chosen = Sse2Rows;
#else
using Chosen = PortableRows;
#endif

}  // namespace

std::span<const LineRendererWay> lineRendererWays() {
  static const LineRendererWay ways[] = {
    {"portable", renderLeavingRowsWith<PortableRows>, renderRemainingRowsWith<PortableRows>},
#if defined(__SSE2__)
    {"sse2", renderLeavingRowsWith<Sse2Rows>, renderRemainingRowsWith<Sse2Rows>},
#endif
  };
  return ways;
}

void renderLeavingRows(const Screen& screen, LinesWritten& written, std::string& out) {
  renderLeavingRowsWith<Chosen>(screen, written, out);
}

void renderScrolledOffRows(const Screen& screen, LinesWritten& written, std::string& out) {
  if (screen.clearCount != written.clearCount) written = {screen.lastClearRow, screen.clearCount};
  renderLeavingRowsWith<Chosen>(screen, written, out);
}

void renderRemainingRows(const Screen& s, std::string& out) { renderRemainingRowsWith<Chosen>(s, out); }

}  // namespace console
