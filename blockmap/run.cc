#include "blockmap/run.h"

#include <cstdint>
#include <string_view>

#include "blockmap/report.h"
#include "blockmap/scanner.h"
#include "console/console.h"
#include "console/text_files/text_file.h"

namespace blockmap {
namespace {

constexpr uint8_t maxNameLength = 255;
// Access denied: the answer when the output file would overwrite the listing.
constexpr int accessDenied = 5;

// Where the file's lines go when the run has no output file.
struct NoFile final : console::TextSink {
  void write(int, std::string_view, const void*) override {}
};

// Everything after the names: the files, the report and the end. The two
// files are the run's own, alive until it ends the program from here.
[[noreturn]] void reportOn(const console::Text& listingName, const console::Text* outputName, bool waitForKey) {
  console::InputTextFile listing;
  console::OutputTextFile output;
  NoFile noFile;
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
