/*
 * Runs scanListing on small listings written to a scratch file and compares what it hands out with
 * literal expectations. The scan fills a BlockTable and passes each block to a Collector, which
 * copies it and looks at the table at that very moment. Collector and scan must therefore be given
 * the same table, which starts at 0 for each listing. One test covers whole listings with their
 * totals and table, the other only how a header line yields its number.
 */
#include "blockmap/scanner.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/text_files/text_file.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/scratch_dir.h"

namespace blockmap {
namespace {

struct Seen {
  std::string numberText;
  int32_t number;
  int64_t characters;
  bool duplicate;
  // Compares the text as well as the number, so "05" and "5" differ here although both are block
  // 5.
  bool operator==(const Seen&) const = default;
};

// Found by googletest through the namespace of Seen, so a mismatch prints as {"5", 5, 2,
// duplicate}.
std::ostream& operator<<(std::ostream& os, const Seen& b) {
  return os << "{\"" << b.numberText << "\", " << b.number << ", " << b.characters << ", "
            << (b.duplicate ? "duplicate" : "first") << "}";
}

// Holds the table by reference, so the table must be declared before the collector and be the one
// passed to the scan.
class Collector : public BlockReceiver {
 public:
  explicit Collector(const BlockTable& table) : table_(table) {}
  void reportBlock(const BlockSummary& b) override {
    // The table must already hold this block when it is handed on.
    if (inTable(b.number) && b.characters > 0) {
      // Checked during the call, since the finished table could not show the order. Numbers
      // outside 0..63 would index past the array, and a block with 0 characters leaves its number
      // free.
      EXPECT_EQ(table_.used[b.number], 1);
    }
    // The text is copied into a string of its own, so the entry does not depend on b after the
    // call.
    blocks.push_back({std::string(b.numberText.view()), b.number, b.characters, b.duplicate});
  }
  std::vector<Seen> blocks;

 private:
  const BlockTable& table_;
};

// Lines joined, each ended by a carriage return and a line feed.
std::string lines(std::initializer_list<std::string> ls) {
  std::string s;
  // A last line without a line end has to be appended by the caller, as in lines({":1"}) + "q"; an
  // empty string in the list gives an empty line.
  for (const std::string& l : ls) s += l + "\r\n";
  return s;
}

std::string repeat(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += s;
  return r;
}

struct ScanCase {
  const char* name;
  std::string listing;
  std::vector<Seen> blocks;
  int64_t totalCharacters;
  // Comment lines and a header that is the last line add nothing: ":1", "ab", ":2 x", ":3" make 3.
  int64_t totalLines;
  // The numbers whose entry must be 1; all others must be 0. Only 0..63 may stand here, as the
  // test uses them as indexes unchecked.
  std::vector<int> used;
};

// Prints the name alone, since the suite's tests are named only by index and some listings run to
// tens of thousands of lines.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanFixture : public ::testing::Test {
 protected:
  // Resets the process-wide console state and leaves it pointing at this fixture's terminal.
  void SetUp() override { console::initConsole(terminal_); }

  // Scans the listing bytes from a file, as the program does.
  ScanTotals scan(const std::string& bytes, Collector& collector, BlockTable& table) {
    dir_.write("listing.txt", bytes);
    EXPECT_EQ(console::openForReading(listing_, dir_.file("listing.txt")), 0);
    ScanTotals totals = scanListing(listing_, table, collector);
    // Closed here because HeaderNumber calls scan repeatedly on one fixture, reopening the same
    // listing_ each time.
    console::close(listing_);
    return totals;
  }

  console::test_support::FakeTerminal terminal_;
  console::test_support::ScratchDir dir_;
  console::InputTextFile listing_;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside ScanFixture's.
class ScanListing : public ScanFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanListing, ReportsBlocksTotalsAndTable) {
  const ScanCase& c = GetParam();
  BlockTable table;
  Collector collector(table);
  ScanTotals totals = scan(c.listing, collector, table);

  EXPECT_EQ(collector.blocks, c.blocks);
  EXPECT_EQ(totals.totalCharacters, c.totalCharacters);
  EXPECT_EQ(totals.totalLines, c.totalLines);
  BlockTable expected;
  for (int n : c.used) expected.used[n] = 1;
  // Compares entry by entry, so that a failure names the block number and a wrongly marked entry
  // shows up too.
  for (int n = 0; n < blockCount; ++n) EXPECT_EQ(table.used[n], expected.used[n]) << "block " << n;
}

// 262 characters, of which 255 are kept and count 256. The tail looks like a header on purpose:
// read as a line of its own, it would open a block 7.
const std::string longLine = std::string(255, 'x') + ":7 tail";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Listings, ScanListing,
    ::testing::Values(
        ScanCase{"empty", "", {}, 0, 0, {}},
        ScanCase{"no header line", lines({"Programm", ";Kommentar", "", "b3"}) + "U8", {}, 0, 0, {}},
        ScanCase{"first header is the last line", lines({"Programm", ":01"}), {}, 0, 0, {}},
        ScanCase{"preamble of every kind skipped",
                 lines({"b3", ";c", "", ":02", "ab"}), {{"02", 2, 3, false}}, 3, 2, {2}},
        ScanCase{"a header as last line ends the block before it and opens none",
                 lines({":1", "ab", ":2 x"}) + ":3",
                 {{"1", 1, 3, false}, {"2", 2, 0, false}}, 3, 3, {1}},
        ScanCase{"blocks without program lines keep their number free",
                 lines({":3", ";nur Kommentar", ":4", ":5", "z"}),
                 {{"3", 3, 0, false}, {"4", 4, 0, false}, {"5", 5, 2, false}}, 2, 4, {5}},
        ScanCase{"empty lines after header, comment and program line count 1",
                 lines({":1", "", ";c", "", "ab", "", ":2"}) + "q",
                 {{"1", 1, 6, false}, {"2", 2, 2, false}}, 8, 7, {1, 2}},
        ScanCase{"size ends at the first blank only",
                 lines({":1", " b", "U8", "b3 Satz drei", "f\tx y", "\xE1\x94 z"}),
                 {{"1", 1, 1 + 3 + 3 + 4 + 3, false}}, 14, 6, {1}},
        ScanCase{"the first blank far into the line, or none",
                 lines({":1", "abcdefg h", "abcdefgh i", "x120000000 y-3400 v2500", "abcdefghijklmnopq"}),
                 {{"1", 1, 8 + 9 + 11 + 18, false}}, 46, 5, {1}},
        ScanCase{"a line feed alone is part of the line, a carriage return alone ends it",
                 ":1\r\nab\ncd e\r\nxy\rz",
                 {{"1", 1, 6 + 3 + 2, false}}, 11, 4, {1}},
        ScanCase{"a long line is cut at 255 and its rest skipped",
                 lines({":1", longLine, ":2"}) + "y",
                 {{"1", 1, 256, false}, {"2", 2, 2, false}}, 258, 4, {1, 2}},
        ScanCase{"05 and 5 are the same block",
                 lines({":05", "a", ":5", "b"}),
                 {{"05", 5, 2, false}, {"5", 5, 2, true}}, 4, 4, {5}},
        ScanCase{"second and third use are duplicates",
                 lines({":1", "a", ":1", "b", ":01"}) + "c",
                 {{"1", 1, 2, false}, {"1", 1, 2, true}, {"01", 1, 2, true}}, 6, 6, {1}},
        ScanCase{"an empty block does not make the next one a duplicate",
                 lines({":3", ":3", "a", ":3", "b"}),
                 {{"3", 3, 0, false}, {"3", 3, 2, false}, {"3", 3, 2, true}}, 4, 5, {3}},
        ScanCase{"Ctrl-Z ends the listing, also within a line",
                 lines({":1", "ab", "cd\x1A" "ef", ":2", "zz"}),
                 {{"1", 1, 6, false}}, 6, 3, {1}},
        ScanCase{"Ctrl-Z at the start of a line",
                 lines({":1", "ab"}) + "\x1A" + lines({":2", "zz"}),
                 {{"1", 1, 3, false}}, 3, 2, {1}},
        ScanCase{"two line ends at the end make one more empty line",
                 lines({":1", "ab", ""}), {{"1", 1, 4, false}}, 4, 3, {1}},
        ScanCase{"numbers outside the table are reported but never marked",
                 lines({":64", "a", ":64", "b", ":-1", "c", ":99"}),
                 {{"64", 64, 2, false}, {"64", 64, 2, false}, {"-1", -1, 2, false}}, 6, 6, {}},
        ScanCase{"counters go past 32767",
                 ":1\r\n" + repeat("\r\n", 40000) + ":2\r\n" + repeat(std::string(99, 'x') + "\r\n", 400),
                 {{"1", 1, 40000, false}, {"2", 2, 40000, false}}, 80000, 40402, {1, 2}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return "case" + std::to_string(info.index); });
// clang-format on

// The number text is position 2, and position 3 when that is a digit.
struct HeaderCase {
  std::string header;
  // A second character joins only when it is a digit: ":123" gives "12", ":5x" gives "5" and ":$F"
  // gives "$".
  std::string numberText;
  // 0 when the text does not convert, as for "x5", "$" or an empty text.
  int32_t number;
};

class HeaderNumber : public ScanFixture {};

TEST_F(HeaderNumber, TakesUpToTwoCharactersAndConvertsThem) {
  // clang-format off
  const HeaderCase cases[] = {
      {":01 Referenz", "01", 1}, {":7 leer", "7", 7}, {":5x", "5", 5},  {":123", "12", 12},
      {": 5", " 5", 5},          {":x5", "x5", 0},    {":", "", 0},     {":-3", "-3", -3},
      {":+4abc", "+4", 4},       {":$1", "$1", 1},    {":$F", "$", 0},  {": ", " ", 0},
      {":9 ", "9", 9},           {":1\t", "1", 1},    {":\xB3" "1", "\xB3" "1", 0},
  };
  // clang-format on
  for (const HeaderCase& c : cases) {
    // A fresh table for each header, because several give the same number: after ":01 Referenz",
    // ":$1" would otherwise be reported as a duplicate of block 1.
    BlockTable table;
    Collector collector(table);
    // The "x" line is needed, as a header on the last line opens no block; it also accounts for
    // the 2 characters expected below.
    scan(lines({c.header, "x"}), collector, table);
    std::vector<Seen> expected{{c.numberText, c.number, 2, false}};
    EXPECT_EQ(collector.blocks, expected) << "header \"" << c.header << "\"";
  }
}

}  // namespace
}  // namespace blockmap
