// The block report's lines: every block line, the duplicate warnings, the
// totals and the free block numbers, each to the output file and to the
// console, as the scanner hands the blocks over (the run is run.h).
#pragma once

#include "blockmap/scanner.h"
#include "console/text/text_sink.h"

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

}  // namespace blockmap
