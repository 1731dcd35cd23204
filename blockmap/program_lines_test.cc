#include "blockmap/program_lines.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/lines/line_index.h"
#include "console/text_files/text_file.h"
#include "tests/support/text_file_test.h"

namespace blockmap {
namespace {

using console::fileBufferSize;
using console::LineSpan;
using console::test_support::fillerEndingAt;

class ProgramLinesTest : public console::test_support::TextFileTest {};

// tallyLinesUntil against the lines read one by one: the same tally of the
// lines between two found lines, and the same found lines. The lines of the
// loop's test with lines that begin with the two marked bytes among them,
// stretches of more than 64 and of more than 255 bytes without a blank
// (words taken one line at a time), a marked byte within a line, which
// marks nothing there; and a cut below 128, which takes every line alone.
TEST_F(ProgramLinesTest, LinesTalliedByWordsAreTheLinesReadOneByOne) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * fileBufferSize; ++i) {
    const int length = (i * 37) % 71 + (i % 97 == 0 ? 250 : 0) + (i % 89 == 0 ? 300 : 0);
    const char first = i % 23 == 0 ? ':' : i % 6 == 0 ? ';' : 'x';
    for (int k = 0; k < length; ++k)
      bytes += k == 0                                 ? first
               : i % 13 == 0 && k == 5                ? '\n'
               : k == 9                               ? ':'
               : i % 89 != 0 && (i * 3 + k) % 41 == 0 ? ' '
                                                      : static_cast<char>('a' + (i + k) % 26);
    bytes += i % 5 == 0 ? "\r" : i % 7 == 0 ? "\r\r\n" : "\r\n";
  }
  bytes += "last";
  // Short lines after a line end that the buffer's last byte and the next
  // block's first share, and after a found line that ends the buffer: the
  // first line of the next block follows no line end listed there.
  std::vector<std::string> filler;
  std::string shortLines;
  for (int i = 0; i < 3000; ++i) shortLines += i % 50 == 0 ? ":7 x\r\n" : i % 3 == 0 ? "; c\r\n" : "b3 Satz\r\n";
  const std::string shared = fillerEndingAt(fileBufferSize - 1, filler) + "\n" + shortLines;
  const std::string foundAtTheEnd = fillerEndingAt(fileBufferSize - 8, filler) + "\n:5 k\r\n" + shortLines;
  for (const std::string& listing : {bytes, shared, foundAtTheEnd}) {
    writeFile("listing", listing);
    struct Stretch {
      LineTally tally;
      std::string found;
      bool operator==(const Stretch& o) const {
        return tally.lines == o.tally.lines && tally.counted == o.tally.counted && found == o.found;
      }
    };
    for (const uint8_t maxLength : {uint8_t{255}, uint8_t{100}}) {
      ASSERT_EQ(openForReading(*in, path("listing")), 0);
      std::vector<Stretch> expected(1);
      for (const std::string& line : readAll(maxLength)) {
        if (!line.empty() && line[0] == ':') {
          expected.back().found = line;
          expected.emplace_back();
        } else if (line.empty() || line[0] != ';') {
          ++expected.back().tally.lines;
          expected.back().tally.counted += static_cast<int64_t>(std::min(line.find(' '), line.size())) + 1;
        }
      }
      ASSERT_GT(expected.size(), 50u);

      ASSERT_EQ(openForReading(*in, path("listing")), 0);
      std::vector<Stretch> tallied;
      do {
        tallied.emplace_back();
        tallyLinesUntil(*in, maxLength, ':', ';', tallied.back().tally,
                        [&](const LineSpan& line) { tallied.back().found = line.view(); });
      } while (!atEnd(*in));
      EXPECT_TRUE(tallied == expected) << "maxLength " << int{maxLength};
      close(*in);
    }
  }
}

// Every way of tallying whole words that this processor runs against the
// portable way: from the first byte and after every listed line end of
// bytes of which a good part matter to the tally (line ends, blanks, the
// marked first bytes), the same lines, counts, last line and word.
TEST(WordTallierTest, EveryWayTalliesAsThePortableWay) {
  ASSERT_STREQ(wordTalliers().front().name, "portable");
  auto index = std::make_unique<console::LineIndex>();
  index->marks = {{':', ';'}, blank};
  static const char kinds[] = {'\r', '\n', ' ', ':', ';', 'x', 'y', '\t'};
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::string bytes(seed % 3 == 0 ? 4000 : 65536, 'x');
    uint32_t r = seed;
    for (char& c : bytes) {
      r = r * 1103515245 + 12345;
      // Long runs without a blank now and then: lines that go one at a time.
      const uint32_t pick = (r >> 16) % (seed % 4 == 0 ? 200 : 12);
      c = pick < 8 ? kinds[pick] : 'a';
    }
    const int count = static_cast<int>(bytes.size());
    console::indexLines(*index, bytes.data(), count);
    for (const WordTallier& tallier : wordTalliers().subspan(1)) {
      if (!tallier.runs) continue;
      SCOPED_TRACE(std::string(tallier.name) + ", seed " + std::to_string(seed));
      for (int from = 0; from < index->lastEnd;) {
        LineTally expected, tally;
        int expectedLast = 0, last = 0;
        ASSERT_EQ(tallier.tally(*index, from, tally, last),
                  wordTalliers().front().tally(*index, from, expected, expectedLast));
        ASSERT_EQ(last, expectedLast);
        ASSERT_EQ(tally.lines, expected.lines);
        ASSERT_EQ(tally.counted, expected.counted);
        from = console::nextEnd(*index, from) + 1;
        if (from < index->lastEnd && bytes[static_cast<size_t>(from)] == '\n') ++from;
      }
    }
  }
}

}  // namespace
}  // namespace blockmap
