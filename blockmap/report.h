// The block report: the whole run of blockmap. Asks for the listing and the
// output file, lets the scanner read the listing, writes every block line,
// the duplicate warnings, the totals and the free block numbers to the output
// file and to the console, waits for a key and ends.
#pragma once

#include "blockmap/scanner.h"
#include "console/text_files/text_file.h"

namespace blockmap {

// Writes each report line to the output file first, then to the console
// (the free block rows the other way round).
class BlockReport : public BlockReceiver {
 public:
  // fileIsConsole: the output file is the console itself (standard output
  // that is the terminal, or the screen's lines without one).
  BlockReport(console::TextSink& output, bool fileIsConsole) : output_(output), fileIsConsole_(fileIsConsole) {}

  // A duplicate warning between empty lines when the number was used before,
  // then the block line.
  void reportBlock(const BlockSummary& block) override;

  // The two totals, the free heading and the free block numbers, 8 a row;
  // the last row ends without a line end unless it is full.
  void reportSummary(const ScanTotals& totals, const BlockTable& table);

 private:
  console::TextSink& output_;
  bool fileIsConsole_;
};

// The program's main sequence; ends the process (0 after a report; the file
// error's number when the listing cannot be opened or the output file cannot
// be created; 5 when the output file names the listing itself).
[[noreturn]] void runBlockReport();

// The same run with the names given (code page 437, as if typed): no
// prompts and no wait for a key at the end. Without outputName the report
// goes to the console alone.
[[noreturn]] void runBlockReportFor(const console::Text& listingName, const console::Text* outputName);

}  // namespace blockmap
