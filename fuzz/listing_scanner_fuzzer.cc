// The listing scanner over any listing, also one whose lines cross the
// reader's buffer edge, against a model that splits the whole listing into
// its lines first and then into blocks at the header lines.
//
// Input: a placement byte and an offset (see scratch_file.h), then the
// listing's part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/scanner.h"
#include "console/numbers/number_text.h"
#include "console/text_files/text_file.h"
#include "fuzz/check.h"
#include "fuzz/line_model.h"
#include "fuzz/placed_file.h"

using blockmap::BlockSummary;

namespace {

console::InputTextFile file;

struct Collected final : blockmap::BlockReceiver {
  std::vector<BlockSummary> blocks;
  void reportBlock(const BlockSummary& block) override { blocks.push_back(block); }
};

struct Expected {
  std::vector<BlockSummary> blocks;
  blockmap::ScanTotals totals;
  blockmap::BlockTable table;
};

Expected model(std::string_view bytes) {
  LineModel reader{bytes};
  std::vector<std::string> lines;
  while (!reader.atEnd()) lines.push_back(reader.readLine(255));
  auto isHeader = [&](size_t i) { return !lines[i].empty() && lines[i][0] == ':'; };

  Expected e;
  size_t i = 0;
  while (i < lines.size() && !isHeader(i)) ++i;  // the preamble
  // A header line opens a block only when a line follows it.
  while (i + 1 < lines.size()) {
    const std::string& header = lines[i];
    BlockSummary b;
    const bool twoDigits = header.size() >= 3 && header[2] >= '0' && header[2] <= '9';
    b.numberText = console::Text(std::string_view(header).substr(1, twoDigits ? 2 : 1));
    const console::ParsedInteger parsed = console::parseInteger(b.numberText.view());
    b.number = parsed.errorPosition == 0 ? parsed.value : 0;
    ++e.totals.totalLines;
    for (++i; i < lines.size() && !isHeader(i); ++i) {
      const std::string& line = lines[i];
      if (!line.empty() && line[0] == ';') continue;
      b.characters += static_cast<int64_t>(std::min(line.find(' '), line.size())) + 1;
      ++e.totals.totalLines;
    }
    e.totals.totalCharacters += b.characters;
    if (b.number >= 0 && b.number < blockmap::blockCount) {
      b.duplicate = e.table.used[b.number] == 1;
      if (b.characters > 0) e.table.used[b.number] = 1;
    }
    e.blocks.push_back(b);
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startPlacedFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string bytes = openPlaced(file, data[0], data[1], {reinterpret_cast<const char*>(data + 2), size - 2});
  blockmap::BlockTable table;
  Collected got;
  const blockmap::ScanTotals totals = blockmap::scanListing(file, table, got);
  console::close(file);

  const Expected want = model(bytes);
  FUZZ_CHECK(totals.totalCharacters == want.totals.totalCharacters);
  FUZZ_CHECK(totals.totalLines == want.totals.totalLines);
  FUZZ_CHECK(got.blocks.size() == want.blocks.size());
  for (size_t i = 0; i < got.blocks.size(); ++i) {
    const BlockSummary& g = got.blocks[i];
    const BlockSummary& w = want.blocks[i];
    FUZZ_CHECK(g.numberText == w.numberText && g.number == w.number);
    FUZZ_CHECK(g.characters == w.characters && g.duplicate == w.duplicate);
  }
  for (int n = 0; n < blockmap::blockCount; ++n) FUZZ_CHECK(table.used[n] == want.table.used[n]);
  return 0;
}
