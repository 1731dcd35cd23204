#include "blockmap/scanner.h"

#include <string_view>

#include "console/numbers/number_text.h"

namespace blockmap {
namespace {

constexpr uint8_t maxLineLength = 255;

bool isHeader(std::string_view line) { return !line.empty() && line[0] == ':'; }

// Position 2, and position 3 when it is a decimal digit. A view, so that
// only its bytes are copied, not a whole text, once a block.
std::string_view numberTextOf(std::string_view header) {
  if (header.size() < 2) return header.substr(header.size());  // empty, but pointing somewhere
  std::size_t length = header.size() >= 3 && header[2] >= '0' && header[2] <= '9' ? 2 : 1;
  return header.substr(1, length);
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
      numberText.assign(numberTextOf(line));
      break;
    }
    if (console::atEnd(listing)) break;
  }

  // Here a header line was read with more lines behind it; a header line
  // that is the last line of the listing opens no block.
  while (!console::atEnd(listing)) {
    BlockSummary block;
    block.numberText.assign(numberText.view());
    console::ParsedInteger parsed = console::parseInteger(block.numberText.view());
    block.number = parsed.errorPosition == 0 ? parsed.value : 0;
    ++totals.totalLines;

    // Counted in locals, which no store through a line's bytes can touch.
    int64_t characters = 0, programLines = 0;
    console::readLinesWhile(listing, maxLineLength, [&](const console::LineSpan& line) {
      // The first byte of an empty line is its line end.
      if (line.bytes[0] == ':') {
        numberText.assign(numberTextOf(line.view()));
        return false;
      }
      // Only the blank ends the counted part; a tab is counted like any
      // character. The line end counts one. Added without a branch, as
      // comment lines come between program lines in no order.
      const int64_t counted = line.bytes[0] == ';' ? 0 : 1;
      characters += (line.untilBlank + 1) & -counted;
      programLines += counted;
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
