// The text files' line reader over any bytes, also where a line, its line
// end or a Ctrl-Z crosses the edge of the reader's buffer, against the line
// rule read off the bytes held whole: readLine with atEnd, and the loop of
// lines. And every way of indexing lines that the processor runs against
// the portable one on the same bytes, with every byte first in the index:
// the same lines whatever the vector unit.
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

#include "console/line_index.h"
#include "console/textfile.h"
#include "fuzz/check.h"
#include "fuzz/line_model.h"
#include "fuzz/placed_file.h"

namespace {

console::InputTextFile file;
console::LineIndex portableIndex, otherIndex;

// The index of bytes from every way against the portable way's: the line
// ends, and the first stop from every byte that a listed line end follows.
void checkIndexers(std::string_view bytes) {
  const int count = static_cast<int>(std::min<size_t>(bytes.size(), console::maxIndexedBytes));
  const int limit = console::lineIndexers().front().index(portableIndex, bytes.data(), count);
  const int last = portableIndex.count > 0 ? portableIndex.ends[portableIndex.count - 1] : -1;
  for (const console::LineIndexer& indexer : console::lineIndexers().subspan(1)) {
    if (!indexer.runs) continue;
    FUZZ_CHECK(indexer.index(otherIndex, bytes.data(), count) == limit);
    FUZZ_CHECK(otherIndex.count == portableIndex.count);
    FUZZ_CHECK(std::memcmp(otherIndex.ends, portableIndex.ends,
                           sizeof(uint16_t) * static_cast<size_t>(portableIndex.count)) == 0);
    for (int from = 0; from <= last; ++from)
      FUZZ_CHECK(console::firstStop(otherIndex, from) == console::firstStop(portableIndex, from));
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
  checkIndexers({reinterpret_cast<const char*>(data + 4), size - 4});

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
    console::readLinesWhile(file, maxLength, [&](const console::LineSpan& line) {
      FUZZ_CHECK(line.view() == again.readLine(maxLength));
      return ((askAtEnd >> (++taken % 8)) & 1) != 0;
    });
    if (!console::atEnd(file)) FUZZ_CHECK(console::readLine(file, maxLength).view() == again.readLine(maxLength));
  }
  FUZZ_CHECK(again.atEnd());
  console::close(file);
  return 0;
}
