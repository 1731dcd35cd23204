// The text files' line reader over any bytes, also where a line, its line
// end or a Ctrl-Z crosses the edge of the reader's buffer, against the line
// rule read off the bytes held whole: readLine with atEnd, and the loop of
// lines taken in place, and blockmap's tally of program lines. And every way of indexing lines that the processor runs
// against the portable one on the same bytes, with every byte first in the index: the same lines whatever the vector
// unit.
//
// Input: a placement byte and an offset (see scratch_file.h), the maximum
// line length, a byte whose bits say before which reads atEnd is asked too,
// then the file's part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "blockmap/program_lines.h"
#include "console/lines/line_index.h"
#include "console/text_files/text_file.h"
#include "fuzz/check.h"
#include "fuzz/line_model.h"
#include "fuzz/placed_file.h"

namespace {

console::InputTextFile file;
console::LineIndex portableIndex, otherIndex;

// The index of bytes from every way against the portable way's: the line
// ends, and the first field end from every byte that a listed line end
// follows; and every way of tallying whole words against the portable way.
void checkIndexers(std::string_view bytes, char until, char passedOver) {
  const int count = static_cast<int>(std::min<size_t>(bytes.size(), console::maxIndexedBytes));
  portableIndex.marks = otherIndex.marks = {{until, passedOver}, blockmap::blank};
  const console::LineIndexer& portable = console::lineIndexers().front();
  const int limit = portable.index(portableIndex, bytes.data(), count);
  const int last = portableIndex.lastEnd;
  const size_t words = static_cast<size_t>(limit + 63) / 64;
  for (const console::LineIndexer& indexer : console::lineIndexers().subspan(1)) {
    if (!indexer.runs) continue;
    FUZZ_CHECK(indexer.index(otherIndex, bytes.data(), count) == limit);
    FUZZ_CHECK(otherIndex.lastEnd == last);
    FUZZ_CHECK(std::memcmp(otherIndex.ends, portableIndex.ends, sizeof(uint64_t) * words) == 0);
    FUZZ_CHECK(std::memcmp(otherIndex.starts, portableIndex.starts, sizeof(uint64_t) * words) == 0);
    FUZZ_CHECK(std::memcmp(otherIndex.fieldEnds, portableIndex.fieldEnds, sizeof(uint64_t) * words) == 0);
    for (int k = 0; k < 2; ++k)
      FUZZ_CHECK(std::memcmp(otherIndex.marked[k], portableIndex.marked[k], sizeof(uint64_t) * words) == 0);
    for (int from = 0; from <= last; ++from) {
      FUZZ_CHECK(console::firstFieldEnd(otherIndex, from) == console::firstFieldEnd(portableIndex, from));
      FUZZ_CHECK(console::nextEnd(otherIndex, from) == console::nextEnd(portableIndex, from));
    }
  }
  // Whole words tallied from the first byte and after each line end listed.
  const blockmap::WordTallier& portableTallier = blockmap::wordTalliers().front();
  for (const blockmap::WordTallier& tallier : blockmap::wordTalliers().subspan(1)) {
    if (!tallier.runs) continue;
    for (int from = 0; from < last;) {
      blockmap::LineTally portableTally, otherTally;
      int portableLast = 0, otherLast = 0;
      FUZZ_CHECK(tallier.tally(portableIndex, from, otherTally, otherLast) ==
                 portableTallier.tally(portableIndex, from, portableTally, portableLast));
      FUZZ_CHECK(otherLast == portableLast && otherTally.lines == portableTally.lines &&
                 otherTally.counted == portableTally.counted);
      from = console::nextEnd(portableIndex, from) + 1;
      if (from < last && bytes[static_cast<size_t>(from)] == '\n') ++from;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startPlacedFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t maxLength = data[2];
  const uint8_t askAtEnd = data[3];
  const std::string bytes = openPlaced(file, data[0], data[1], {reinterpret_cast<const char*>(data + 4), size - 4});
  // The marked bytes as the listing's header and comment lines begin, or
  // two that the bits choose among the bytes of the line rule.
  static const char markable[] = {':', ';', '\r', '\n', ' ', 'a'};
  const char until = markable[(askAtEnd >> 2) % 6], passedOver = markable[(askAtEnd >> 5) % 6];
  checkIndexers({reinterpret_cast<const char*>(data + 4), size - 4}, until, passedOver);

  LineModel model{bytes};
  int readsAtEnd = 0;
  // Every read before the end takes at least one byte.
  for (size_t read = 0; read < bytes.size() + 2 && readsAtEnd < 2; ++read) {
    const bool end = model.atEnd();
    if (askAtEnd & (1u << (read % 8))) FUZZ_CHECK(console::atEnd(file) == end);
    const console::Text line = console::readLine(file, maxLength);
    FUZZ_CHECK(line.view() == model.readLine(maxLength));
    if (end) ++readsAtEnd;
  }
  FUZZ_CHECK(readsAtEnd == 2 && console::atEnd(file));
  console::close(file);

  // The same lines through the loop of lines, stopped after the lines the
  // bits say and read on one line at a time in between.
  openPlaced(file, data[0], data[1], {reinterpret_cast<const char*>(data + 4), size - 4});
  LineModel again{bytes};
  unsigned taken = 0;
  while (!console::atEnd(file)) {
    FUZZ_CHECK(!again.atEnd());
    {
      console::LinesInPlace lines = console::linesInPlace(file, maxLength);
      for (;;) {
        console::Text text;
        console::LineSpan line;
        if (!console::takeLine(lines, text, line)) break;
        FUZZ_CHECK(line.view() == again.readLine(maxLength));
        if (((askAtEnd >> (++taken % 8)) & 1) == 0) break;
      }
    }
    if (!console::atEnd(file)) FUZZ_CHECK(console::readLine(file, maxLength).view() == again.readLine(maxLength));
  }
  FUZZ_CHECK(again.atEnd());
  console::close(file);

  // The same lines tallied between the lines found; cut to one byte at
  // least, so that the first byte is the line's own.
  openPlaced(file, data[0], data[1], {reinterpret_cast<const char*>(data + 4), size - 4});
  const uint8_t tallyLength = maxLength == 0 ? 1 : maxLength;
  LineModel tallied{bytes};
  do {
    blockmap::LineTally expected, tally;
    std::string found;
    while (!tallied.atEnd()) {
      const std::string line = tallied.readLine(tallyLength);
      const char first = line.empty() ? '\r' : line[0];
      if (first == until) {
        found = line;
        break;
      }
      if (first == passedOver) continue;
      ++expected.lines;
      expected.counted += static_cast<int64_t>(std::min(line.find(' '), line.size())) + 1;
    }
    std::string foundHere;
    blockmap::tallyLinesUntil(file, tallyLength, until, passedOver, tally,
                              [&](const console::LineSpan& line) { foundHere = line.view(); });
    FUZZ_CHECK(tally.lines == expected.lines && tally.counted == expected.counted && foundHere == found);
  } while (!console::atEnd(file));
  FUZZ_CHECK(tallied.atEnd());
  console::close(file);
  return 0;
}
