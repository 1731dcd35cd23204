#include "blockmap/scanner.h"

#include <string_view>

#include "blockmap/program_lines.h"
#include "console/numbers/number_text.h"

namespace blockmap {
namespace {

constexpr uint8_t maxLineLength = 255;

// The first bytes of a header line and of a comment line.
constexpr char headerStart = ':', commentStart = ';';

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
  // One record for every block, its fields set anew: a fresh one would be
  // cleared whole each block.
  BlockSummary block;

  // First the preamble, everything up to the first header line, tallied
  // and passed over; then the lines of each block. One tally for both, so
  // that the listing's way through the reads is one.
  for (bool inBlock = false;; inBlock = true) {
    // Every line that is neither a header nor a comment is a program line.
    LineTally program;
    tallyLinesUntil(listing, maxLineLength, headerStart, commentStart, program,
                    [&](const console::LineSpan& header) { numberText.assign(numberTextOf(header.view())); });
    if (inBlock) {
      block.characters = program.counted;
      totals.totalLines += program.lines;
      totals.totalCharacters += block.characters;
      if (inTable(block.number)) {
        block.duplicate = table.used[block.number] == 1;
        if (block.characters > 0) table.used[block.number] = 1;
      }
      receiver.reportBlock(block);
    }

    // Here a header line was read with more lines behind it, or the
    // listing ended; a header line that is its last line opens no block.
    if (console::atEnd(listing)) break;
    block.numberText.assign(numberText.view());
    console::ParsedInteger parsed = console::parseInteger(block.numberText.view());
    block.number = parsed.errorPosition == 0 ? parsed.value : 0;
    block.duplicate = false;
    ++totals.totalLines;
  }
  return totals;
}

}  // namespace blockmap
