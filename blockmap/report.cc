#include "blockmap/report.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/base/invariant.h"
#include "console/console.h"
#include "console/numbers/number_text.h"

namespace blockmap {
namespace {

constexpr int freePerRow = 8;

// A report line composed whole, its line end included, so that it is one
// write operation on each destination: the screen is presented once a line
// rather than once a piece, which makes a long report scroll by several times
// faster. A block's warning and its empty lines go with its line the same
// way, unless the file is the console: the two destinations are then one,
// where each line must stand twice in turn, not the group twice. Elsewhere
// the file's buffer takes the group before the console gets any of it, as
// it takes a line. Room for the
// longest: the warning, a full Text as number text and a 64-bit count, and
// the stores that go past a piece.
struct ReportLine {
  char bytes[640];
};

// Each piece goes in at a place in the line and gives the place after it:
// kept in a register, where a length beside the bytes would be read back
// after every store into them.
char* putText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Blanks before a field, eight to a store: a call of memset for a blank or
// two costs more than the line's other pieces together. The stores may go
// up to seven bytes past the blanks.
char* putBlanks(char* at, std::size_t count) {
  static constexpr char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (;;) {
    std::memcpy(at, blanks, sizeof blanks);
    if (count <= sizeof blanks) return at + count;
    at += sizeof blanks;
    count -= sizeof blanks;
  }
}

// A text right-aligned in width. The few bytes of a block's number text
// are taken eight at once from the text's room, which has them.
char* putText(char* at, const console::Text& text, std::size_t width) {
  const std::size_t length = text.length;
  if (width > length) at = putBlanks(at, width - length);
  static_assert(console::Text::capacity >= 8);
  if (length <= 8)
    std::memcpy(at, text.bytes, 8);
  else
    std::memcpy(at, text.bytes, length);
  return at + length;
}

// The counters are wider than writeInteger's 32 bits. The digits go straight
// into the line, once their number is known.
char* putNumber(char* at, int64_t value, std::size_t width = 0) {
  const int length = console::decimalLength(value);
  if (width > static_cast<std::size_t>(length)) at = putBlanks(at, width - static_cast<std::size_t>(length));
  console::putDecimal(at, value, length);
  return at + length;
}

// The line up to end with its line end, to the file and then to the console.
void toBoth(console::TextSink& file, ReportLine& line, char* end) {
  // Room for the line end and for the last store's bytes past it.
  CONSOLE_INVARIANT(end + 2 + 7 <= line.bytes + sizeof line.bytes);
  end = putText(end, "\r\n");
  const std::string_view bytes(line.bytes, static_cast<std::size_t>(end - line.bytes));
  console::writeText(file, bytes);
  console::writeText(console::consoleSink, bytes);
}

void emptyLine(console::TextSink& file) {
  ReportLine empty;
  toBoth(file, empty, empty.bytes);
}

}  // namespace

void BlockReport::reportBlock(const BlockSummary& block) {
  ReportLine line;
  char* at = line.bytes;
  if (block.duplicate) {
    if (fileIsConsole_) {
      // Both are one stream: each line goes to it twice, one after the other.
      emptyLine(output_);
      ReportLine warning;
      at = putText(warning.bytes, " !!!! Block ");
      at = putNumber(at, block.number);
      toBoth(output_, warning, putText(at, " doppelt belegt !!!!"));
      emptyLine(output_);
      at = line.bytes;
    } else {
      at = putText(at, "\r\n !!!! Block ");
      at = putNumber(at, block.number);
      at = putText(at, " doppelt belegt !!!!\r\n\r\n");
    }
  }
  at = putText(at, " Block ");
  at = putText(at, block.numberText, 2);
  at = putText(at, " ");
  at = putNumber(at, block.characters, 4);
  at = putText(at, " Zeichen");
  toBoth(output_, line, at);
}

void BlockReport::reportSummary(const ScanTotals& totals, const BlockTable& table) {
  emptyLine(output_);
  ReportLine characters;
  char* at = putText(characters.bytes, " Gesamtes Programm ");
  at = putNumber(at, totals.totalCharacters);
  toBoth(output_, characters, putText(at, " Zeichen"));
  ReportLine lines;
  at = putText(lines.bytes, " Gesamtes Programm ");
  at = putNumber(at, totals.totalLines);
  toBoth(output_, lines, putText(at, " Zeilen"));
  emptyLine(output_);
  ReportLine heading;
  toBoth(output_, heading,
         putText(heading.bytes,
                 " Freie Bl\x94"
                 "cke: "));

  int free = 0;
  for (int number = 0; number < blockCount; ++number) {
    if (table.used[number] != 0) continue;
    ++free;
    console::writeInteger(console::consoleSink, number, 3);
    console::writeInteger(output_, number, 3);
    if (free % freePerRow == 0) {
      console::writeLineEnd(console::consoleSink);
      console::writeLineEnd(output_);
    }
  }
}

}  // namespace blockmap
