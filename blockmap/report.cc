#include "blockmap/report.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/base/invariant.h"
#include "console/console.h"
#include "console/numbers/number_text.h"

namespace blockmap {
namespace {

constexpr uint8_t maxNameLength = 255;
constexpr int freePerRow = 8;
// Access denied: the answer when the output file would overwrite the listing.
constexpr int accessDenied = 5;

// Program-wide, as the files' buffers are large.
console::InputTextFile listing;
console::OutputTextFile output;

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

// Where the file's lines go when the run has no output file.
struct NoFile final : console::TextSink {
  void write(int, std::string_view, const void*) override {}
};
NoFile noFile;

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

namespace {

// Everything after the names: the files, the report and the end.
[[noreturn]] void reportOn(const console::Text& listingName, const console::Text* outputName, bool waitForKey) {
  BlockTable table;

  // The listing is opened first so that a name typed wrong, or the listing
  // named again as the output or standing behind standard output, leaves
  // every file as it was.
  if (uint16_t code = console::openForReading(listing, listingName.view()); code != 0)
    console::stopWithError(code, listing);
  // Writing would destroy the listing through whichever name or stream
  // reaches it: the output file, or standard output, which gets the lines
  // (of the report from a script, or of the output file), or at least the
  // failure report.
  const bool listingIsStandardOutput = console::namesSameFile(listing, {});
  if (listingIsStandardOutput || (outputName != nullptr && console::namesSameFile(listing, outputName->view()))) {
    console::close(listing);
    if (listingIsStandardOutput) console::keepOffStandardOutput();
    // Else the output file is the listing under a name of its own: an empty
    // name is standard output, already caught.
    constexpr const char* reason = "ist das Listing selbst (Zugriff verweigert)";
    const console::FailedFile refused =
        listingIsStandardOutput ? console::FailedFile{console::FailedFile::standardOutput, {}, reason}
                                : console::FailedFile{console::FailedFile::named, outputName->view(), reason};
    console::stopWithError(accessDenied, refused);
  }
  // Standard output gets the lines, or the screen, or at least the failure
  // report: the report file may not be it as well.
  if (outputName != nullptr && console::namesStandardOutput(outputName->view())) {
    console::close(listing);
    console::stopWithError(accessDenied, console::FailedFile{console::FailedFile::named, outputName->view(),
                                                             "ist die Standardausgabe (Zugriff verweigert)"});
  }
  console::TextSink* file = &noFile;
  if (outputName != nullptr) {
    if (uint16_t code = console::createForWriting(output, outputName->view()); code != 0) {
      console::close(listing);
      console::stopWithError(code, output);
    }
    file = &output;
  }

  console::writeText(*file, "File ");
  console::writeText(*file, listingName.view());
  console::writeLineEnd(*file);
  console::writeLineEnd(*file);

  BlockReport report(*file, outputName != nullptr && output.toConsole);
  ScanTotals totals = scanListing(listing, table, report);
  report.reportSummary(totals, table);

  // The report is in its file before the wait: a window closed now, or any
  // other end, loses none of it.
  if (outputName != nullptr) console::flush(output);
  // The key is only looked at, never read: it stays for whatever reads the
  // keyboard next, the shell once the program has ended.
  if (waitForKey) console::waitForKeyPress();

  if (outputName != nullptr) console::close(output);
  console::close(listing);
  console::exitProgram(0);
}

}  // namespace

void runBlockReport() {
  console::clearScreen();
  console::writeText(console::consoleSink, "Filenamen angeben: ");
  const console::Text listingName = console::readLine(maxNameLength);
  console::writeText(console::consoleSink, "Ausgabefile angeben: ");
  const console::Text outputName = console::readLine(maxNameLength);
  reportOn(listingName, &outputName, true);
}

void runBlockReportFor(const console::Text& listingName, const console::Text* outputName) {
  console::clearScreen();
  reportOn(listingName, outputName, false);
}

}  // namespace blockmap
