#include "blockmap/scanner.h"

#include <bit>
#include <cstring>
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
// Eight bytes at a time without a branch on where the blank is: the first
// words of program lines differ in length from line to line, so a loop that
// stops at the blank would guess its end wrong most of the time.
int programLineSize(const console::Text& line) {
  constexpr uint64_t ones = 0x0101010101010101, lows = 0x7F7F7F7F7F7F7F7F;
  constexpr uint64_t blanks = ones * ' ';
  int size = 0;
  for (; size + 8 <= line.length; size += 8) {
    uint64_t word;
    std::memcpy(&word, line.bytes + size, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);  // first byte lowest
    const uint64_t x = word ^ blanks;
    const uint64_t blank = ~(((x & lows) + lows) | x | lows);  // the high bit of each blank byte
    if (blank != 0) return size + std::countr_zero(blank) / 8 + 1;
  }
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
