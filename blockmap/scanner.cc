#include "blockmap/scanner.h"

#include <bit>
#include <string_view>

#include "console/text/byte_mask.h"
#include "console/numbers/number_text.h"

namespace blockmap {
namespace {

constexpr uint8_t maxLineLength = 255;

bool isHeader(const console::Text& line) { return line.length > 0 && line[0] == ':'; }
bool isComment(const console::Text& line) { return line.length > 0 && line[0] == ';'; }

// Position 2, and position 3 when it is a decimal digit.
console::Text numberTextOf(const console::Text& header) {
  std::string_view s = header.view();
  if (s.size() < 2) return {};
  std::size_t length = s.size() >= 3 && s[2] >= '0' && s[2] <= '9' ? 2 : 1;
  return console::Text(s.substr(1, length));
}

// Only the blank ends the counted part; a tab is counted like any character.
// A line shorter than 32 bytes (nearly every one) in one step, without a
// branch on where its blank is: the first words of program lines differ in
// length from line to line, so a loop that stops at the blank would guess
// its end wrong most of the time. The line's end counts as its blank.
[[gnu::always_inline]] inline int programLineSize(const console::Text& line) {
  if (line.length < console::byteMaskWidth) {
    const uint32_t ends = console::byteMask(line.bytes, ' ') | uint32_t{1} << line.length;
    return std::countr_zero(ends) + 1;
  }
  int size = 0;
  while (size < line.length && line.bytes[size] != ' ') ++size;
  return size + 1;
}

}  // namespace

ScanTotals scanListing(console::InputTextFile& listing, BlockTable& table, BlockReceiver& receiver) {
  ScanTotals totals;
  // Each line read is a text of its own, made in place: a line kept from
  // one read to the next would be copied whole each time.
  console::Text numberText;  // of the header line that opens the next block

  // The preamble: everything up to the first header line.
  for (;;) {
    const console::Text line = console::readLine(listing, maxLineLength);
    if (isHeader(line)) {
      numberText = numberTextOf(line);
      break;
    }
    if (console::atEnd(listing)) break;
  }

  // Here a header line was read with more lines behind it; a header line
  // that is the last line of the listing opens no block.
  while (!console::atEnd(listing)) {
    BlockSummary block;
    block.numberText = numberText;
    console::ParsedInteger parsed = console::parseInteger(block.numberText.view());
    block.number = parsed.errorPosition == 0 ? parsed.value : 0;
    ++totals.totalLines;

    // Counted in locals, which no store through a line's bytes can touch.
    int64_t characters = 0, programLines = 0;
    console::readLinesWhile(listing, maxLineLength, [&](const console::Text& line) {
      if (isHeader(line)) {
        numberText = numberTextOf(line);
        return false;
      }
      if (!isComment(line)) {
        characters += programLineSize(line);
        ++programLines;
      }
      return true;
    });
    block.characters = characters;
    totals.totalLines += programLines;

    totals.totalCharacters += block.characters;
    if (inTable(block.number)) {
      block.duplicate = table.used[block.number] == 1;
      if (block.characters > 0) table.used[block.number] = 1;
    }
    receiver.reportBlock(block);
  }
  return totals;
}

}  // namespace blockmap
