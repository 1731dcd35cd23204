#include "blockmap/scanner.h"

#include <string_view>

#include "console/format.h"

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
// A plain loop: the first word of a program line is short, so it ends long
// before a call to search for the blank would have paid off.
int programLineSize(const console::Text& line) {
  int size = 0;
  while (size < line.length && line.bytes[size] != ' ') ++size;
  return size + 1;
}

}  // namespace

ScanTotals scanListing(console::InputTextFile& listing, BlockTable& table, BlockReceiver& receiver) {
  ScanTotals totals;
  console::Text line;

  // The preamble: everything up to the first header line.
  for (;;) {
    line = console::readLine(listing, maxLineLength);
    if (isHeader(line) || console::atEnd(listing)) break;
  }

  // Here line is a header line with more lines behind it; a header line that
  // is the last line of the listing opens no block.
  while (!console::atEnd(listing)) {
    BlockSummary block;
    block.numberText = numberTextOf(line);
    console::ParsedInteger parsed = console::parseInteger(block.numberText.view());
    block.number = parsed.errorPosition == 0 ? parsed.value : 0;
    ++totals.totalLines;

    for (;;) {
      line = console::readLine(listing, maxLineLength);
      if (isHeader(line)) break;
      if (!isComment(line)) {
        block.characters += programLineSize(line);
        ++totals.totalLines;
      }
      if (console::atEnd(listing)) break;
    }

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
