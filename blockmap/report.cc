#include "blockmap/report.h"

#include <charconv>
#include <string_view>

#include "console/console.h"

namespace blockmap {
namespace {

using console::TextSink;

constexpr uint8_t maxNameLength = 255;
constexpr int freePerRow = 8;
// Access denied: the answer when the output file would overwrite the listing.
constexpr int accessDenied = 5;

// Program-wide, as the files' buffers are large.
console::InputTextFile listing;
console::OutputTextFile output;

// The counters are wider than writeInteger's 32 bits.
void writeCount(TextSink sink, int64_t value, int16_t width = 0) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  console::writeText(sink, std::string_view(digits, end - digits), width);
}

// One report line, to the file and then to the console.
template <typename Line>
void toBoth(console::OutputTextFile& file, Line writeLine) {
  writeLine(TextSink(file));
  writeLine(console::consoleSink);
}

void emptyLine(TextSink sink) { console::writeLineEnd(sink); }

}  // namespace

void BlockReport::reportBlock(const BlockSummary& block) {
  if (block.duplicate) {
    toBoth(output_, emptyLine);
    toBoth(output_, [&](TextSink sink) {
      console::writeText(sink, " !!!! Block ");
      console::writeInteger(sink, block.number);
      console::writeText(sink, " doppelt belegt !!!!");
      console::writeLineEnd(sink);
    });
    toBoth(output_, emptyLine);
  }
  toBoth(output_, [&](TextSink sink) {
    console::writeText(sink, " Block ");
    console::writeText(sink, block.numberText.view(), 2);
    console::writeText(sink, " ");
    writeCount(sink, block.characters, 4);
    console::writeText(sink, " Zeichen");
    console::writeLineEnd(sink);
  });
}

void BlockReport::reportSummary(const ScanTotals& totals, const BlockTable& table) {
  toBoth(output_, emptyLine);
  toBoth(output_, [&](TextSink sink) {
    console::writeText(sink, " Gesamtes Programm ");
    writeCount(sink, totals.totalCharacters);
    console::writeText(sink, " Zeichen");
    console::writeLineEnd(sink);
  });
  toBoth(output_, [&](TextSink sink) {
    console::writeText(sink, " Gesamtes Programm ");
    writeCount(sink, totals.totalLines);
    console::writeText(sink, " Zeilen");
    console::writeLineEnd(sink);
  });
  toBoth(output_, emptyLine);
  toBoth(output_, [](TextSink sink) {
    console::writeText(sink, " Freie Bl\x94" "cke: ");
    console::writeLineEnd(sink);
  });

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

void runBlockReport() {
  console::clearScreen();
  console::writeText(console::consoleSink, "Filenamen angeben: ");
  console::Text listingName = console::readLine(maxNameLength);
  console::writeText(console::consoleSink, "Ausgabefile angeben: ");
  console::Text outputName = console::readLine(maxNameLength);

  BlockTable table;

  // The listing is opened first so that a name typed wrong, or the listing
  // named again as the output, leaves every file as it was.
  if (uint16_t code = console::openForReading(listing, listingName.view()); code != 0)
    console::stopWithError(code);
  if (console::namesSameFile(listing, outputName.view())) {
    console::close(listing);
    console::stopWithError(accessDenied);
  }
  if (uint16_t code = console::createForWriting(output, outputName.view()); code != 0) {
    console::close(listing);
    console::stopWithError(code);
  }

  console::writeText(output, "File ");
  console::writeText(output, listingName.view());
  console::writeLineEnd(output);
  console::writeLineEnd(output);

  BlockReport report(output);
  ScanTotals totals = scanListing(listing, table, report);
  report.reportSummary(totals, table);

  // The key is only looked at, never read: it stays for whatever reads the
  // keyboard next, the shell once the program has ended.
  console::waitForKeyPress();

  console::close(output);
  console::close(listing);
  console::exitProgram(0);
}

}  // namespace blockmap
