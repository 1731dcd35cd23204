// The listing scanner: one pass over a drive program listing, split into
// blocks at its header lines (":NN ..."), counting the characters of each
// block's program lines, marking the used block numbers and adding up the
// characters and lines of the whole listing.
#pragma once

#include <cstdint>

#include "console/text/text.h"
#include "console/text_files/text_file.h"

namespace blockmap {

constexpr int blockCount = 64;  // block numbers 0..63

// Whether a block number has a place in the table.
constexpr bool inTable(int32_t number) { return number >= 0 && number < blockCount; }

// One byte per block number: 0 free, 1 used (a block of that number had
// characters above 0).
struct BlockTable {
  uint8_t used[blockCount] = {};
};

// One block as the scan hands it on.
struct BlockSummary {
  console::Text numberText;  // 0-2 characters, as found in the header line
  int32_t number = 0;        // numberText converted; 0 when it does not convert
  int64_t characters = 0;    // sum of the sizes of the block's program lines
  bool duplicate = false;    // the number was already used before this block
};

// Counters are 64-bit so that no listing makes them wrap.
struct ScanTotals {
  int64_t totalCharacters = 0;  // sum of characters over all blocks
  int64_t totalLines = 0;       // header lines that open a block + program lines in blocks
};

// Receives each block the moment it is counted, before the next line is read.
class BlockReceiver {
 public:
  virtual void reportBlock(const BlockSummary& block) = 0;

 protected:
  ~BlockReceiver() = default;
};

// Reads the listing (open for reading, nothing read yet) to its end: the
// lines before the first header line are skipped, every block goes to
// receiver in listing order. table starts all 0 and afterwards holds the
// used block numbers. Block numbers outside 0..63 are reported like any other
// block but take no table entry and are never duplicates. A read failure ends
// the program through the file layer's failure report.
ScanTotals scanListing(console::InputTextFile& listing, BlockTable& table, BlockReceiver& receiver);

}  // namespace blockmap
