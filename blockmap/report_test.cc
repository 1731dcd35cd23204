#include "blockmap/report.h"
#include "blockmap/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "console/text_files/text_file.h"
#include "tests/support/blockmap_example.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/scratch_dir.h"

namespace blockmap {
namespace {

using test_support::workedListing;
using test_support::workedReport;

std::string rightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The file's lines as the screen shows them: split at CR LF, trailing blanks
// dropped (a screen row cannot tell them).
std::vector<std::string> screenLines(const std::string& fileBytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = fileBytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(rightTrimmed(fileBytes.substr(start, end - start)));
  if (start < fileBytes.size()) out.push_back(rightTrimmed(fileBytes.substr(start)));
  return out;
}

class ReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    console::initConsole(terminal_);
  }
  void TearDown() override { std::filesystem::current_path(oldDirectory_); }

  // The whole program with the two names typed (and whatever else), to its end.
  int run(const std::string& typed) {
    terminal_.type(typed);
    return console::test_support::exitCodeOf(runBlockReport);
  }

  std::vector<std::string> screenRows(int from, int to) const {
    std::vector<std::string> rows;
    for (int r = from; r <= to; ++r) rows.push_back(rightTrimmed(terminal_.row(r)));
    return rows;
  }

  console::test_support::FakeTerminal terminal_;
  console::test_support::ScratchDir dir_;
  std::filesystem::path oldDirectory_;
};

// The worked example's output file.
std::string workedFile() {
  std::string file = "File ACHSE1.TXT\r\n\r\n";
  for (std::size_t i = 0; i < workedReport.size(); ++i)
    file += workedReport[i] + (i + 1 < workedReport.size() ? "\r\n" : "");
  return file;
}

TEST_F(ReportFixture, WorkedExampleOnFileAndScreen) {
  dir_.write("ACHSE1.TXT", workedListing);
  EXPECT_EQ(run("ACHSE1.TXT\rACHSE1.BLK\rq"), 0);

  EXPECT_EQ(dir_.read("ACHSE1.BLK"), workedFile());

  std::vector<std::string> expectedScreen = {"Filenamen angeben: ACHSE1.TXT", "Ausgabefile angeben: ACHSE1.BLK"};
  for (const std::string& line : workedReport) expectedScreen.push_back(rightTrimmed(line));
  expectedScreen.resize(25);
  EXPECT_EQ(screenRows(1, 25), expectedScreen);
  // Right behind the 63.
  EXPECT_EQ(terminal_.shown.cursorColumn, 16);
  EXPECT_EQ(terminal_.shown.cursorRow, 23);

  // The closing key is only looked at: it stays for the shell.
  ASSERT_EQ(terminal_.keys.size(), 1u);
  EXPECT_EQ(terminal_.keys.front().key.code, 'q');
}

// Names given, as from a command line: neither prompts nor the wait for a
// key (the fake terminal has none to give); the same file, and the screen
// holds the report alone. Without an output name no file is made.
TEST_F(ReportFixture, GivenNamesSkipThePromptsAndTheWait) {
  dir_.write("ACHSE1.TXT", workedListing);
  const console::Text listingName("ACHSE1.TXT"), outputName("ACHSE1.BLK");
  for (bool withOutput : {false, true}) {
    SCOPED_TRACE(withOutput ? "with an output file" : "without");
    EXPECT_EQ(
        console::test_support::exitCodeOf([&] { runBlockReportFor(listingName, withOutput ? &outputName : nullptr); }),
        0);
    EXPECT_EQ(dir_.exists("ACHSE1.BLK"), withOutput);
    if (withOutput) {
      EXPECT_EQ(dir_.read("ACHSE1.BLK"), workedFile());
    }

    std::vector<std::string> expectedScreen;
    for (const std::string& line : workedReport) expectedScreen.push_back(rightTrimmed(line));
    expectedScreen.resize(25);
    EXPECT_EQ(screenRows(1, 25), expectedScreen);
    EXPECT_EQ(terminal_.shown.cursorColumn, 16);
    EXPECT_EQ(terminal_.shown.cursorRow, 21);
  }
}

TEST_F(ReportFixture, EmptyListingFreesAllBlocksInFullRows) {
  dir_.write("LEER.TXT", "");
  EXPECT_EQ(run("LEER.TXT\rLEER.BLK\r\x1B"), 0);
  std::string expected =
      "File LEER.TXT\r\n\r\n\r\n Gesamtes Programm 0 Zeichen\r\n Gesamtes Programm 0 Zeilen\r\n\r\n"
      " Freie Bl\x94"
      "cke: \r\n";
  for (int row = 0; row < 8; ++row) {
    for (int n = row * 8; n < row * 8 + 8; ++n) expected += (n < 10 ? "  " : " ") + std::to_string(n);
    expected += "\r\n";
  }
  EXPECT_EQ(dir_.read("LEER.BLK"), expected);
  EXPECT_EQ(terminal_.shown.cursorColumn, 1);
}

// An empty output name writes the report to the standard output; when that
// is the console, every report line stands on the screen twice, the file's
// copy first, and the free numbers pair up as the two copies alternate.
TEST_F(ReportFixture, EmptyOutputNameOnTheConsoleShowsTheReportTwice) {
  dir_.write("LEER.TXT", "");
  EXPECT_EQ(run("LEER.TXT\r\rq"), 0);
  // The prompts, the file header and the first empty lines have scrolled away.
  // clang-format off
  std::vector<std::string> expected = {
      " Gesamtes Programm 0 Zeichen", " Gesamtes Programm 0 Zeichen",
      " Gesamtes Programm 0 Zeilen",  " Gesamtes Programm 0 Zeilen",
      "", "",
      " Freie Bl\x94" "cke:", " Freie Bl\x94" "cke:",
  };
  // clang-format on
  for (int row = 0; row < 8; ++row) {
    std::string pairs;
    for (int n = row * 8; n < row * 8 + 8; ++n) {
      std::string field = (n < 10 ? "  " : " ") + std::to_string(n);
      pairs += field + field;
    }
    expected.push_back(pairs);
    expected.push_back("");  // the second line end
  }
  expected.push_back("");
  EXPECT_EQ(screenRows(1, 25), expected);
  EXPECT_EQ(terminal_.shown.cursorRow, 25);
  EXPECT_EQ(terminal_.shown.cursorColumn, 1);
}

// Every way the run ends before a report: the exit code, and the files as
// they were before.
struct FailureCase {
  const char* name;
  const char* listingName;  // typed; LISTING.TXT exists
  const char* outputName;   // typed
  int exitCode;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReportFailure : public ReportFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReportFailure, EndsWithTheErrorAndLeavesTheFiles) {
  const FailureCase& c = GetParam();
  const std::string listing = ":1\r\nab\r\n";
  dir_.write("LISTING.TXT", listing);
  dir_.write("ALT.BLK", "alter Inhalt");
  std::filesystem::create_directory(dir_.path() / "ORDNER");
  std::error_code noLinks;
  std::filesystem::create_symlink("LISTING.TXT", dir_.path() / "VERWEIS.TXT", noLinks);
  if ((std::string(c.listingName) + c.outputName).find("VERWEIS") != std::string::npos && noLinks)
    GTEST_SKIP() << "this file system makes no symbolic links";

  EXPECT_EQ(run(std::string(c.listingName) + "\r" + c.outputName + "\r"), c.exitCode);

  EXPECT_EQ(dir_.read("LISTING.TXT"), listing);
  EXPECT_EQ(dir_.read("ALT.BLK"), "alter Inhalt");
  EXPECT_FALSE(dir_.exists("NEU.BLK"));
  char number[4];
  std::snprintf(number, sizeof number, "%03d", c.exitCode);
  EXPECT_EQ(terminal_.row(3).substr(0, 21), std::string("Runtime error ") + number + " at ");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReportFailure,
    ::testing::Values(FailureCase{"missing listing", "FEHLT.TXT", "NEU.BLK", 2},
                      FailureCase{"missing listing, output exists", "FEHLT.TXT", "ALT.BLK", 2},
                      FailureCase{"listing in a missing directory", "NIRGENDS/L.TXT", "NEU.BLK", 3},
                      FailureCase{"listing is a directory", "ORDNER", "NEU.BLK", 5},
                      FailureCase{"output names the listing", "LISTING.TXT", "LISTING.TXT", 5},
                      FailureCase{"output names the listing another way", "LISTING.TXT", "./ORDNER/../LISTING.TXT", 5},
                      FailureCase{"output is a link to the listing", "LISTING.TXT", "VERWEIS.TXT", 5},
                      FailureCase{"listing through a link, output the listing", "VERWEIS.TXT", "LISTING.TXT", 5},
                      FailureCase{"output in a missing directory", "LISTING.TXT", "NIRGENDS/NEU.BLK", 3},
                      FailureCase{"output is a directory", "LISTING.TXT", "ORDNER", 5}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return "case" + std::to_string(info.index); });

// The block lines and the summary, checked on the file bytes; the screen must
// show the same lines.
class ReportLines : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    ASSERT_EQ(console::createForWriting(output_, "OUT.BLK"), 0);
  }
  std::string written() {
    console::close(output_);
    return dir_.read("OUT.BLK");
  }
  void expectScreenShows(const std::string& fileBytes) {
    std::vector<std::string> lines = screenLines(fileBytes);
    EXPECT_EQ(screenRows(1, static_cast<int>(lines.size())), lines);
  }
  console::OutputTextFile output_;
};

TEST_F(ReportLines, BlockLinesAndDuplicateWarning) {
  struct Case {
    BlockSummary block;
    std::string expected;
  };
  auto summary = [](const char* text, int32_t number, int64_t characters, bool duplicate) {
    BlockSummary b;
    b.numberText.assign(text);
    b.number = number;
    b.characters = characters;
    b.duplicate = duplicate;
    return b;
  };
  const Case cases[] = {
      {summary("01", 1, 6, false), " Block 01    6 Zeichen\r\n"},
      {summary("7", 7, 0, false), " Block  7    0 Zeichen\r\n"},
      {summary("", 0, 3, false), " Block       3 Zeichen\r\n"},
      {summary("12", 12, 12345, false), " Block 12 12345 Zeichen\r\n"},
      {summary("3", 3, 4000000000, false), " Block  3 4000000000 Zeichen\r\n"},
      {summary("-1", -1, 1, false), " Block -1    1 Zeichen\r\n"},
      {summary("05", 5, 2, true), "\r\n !!!! Block 5 doppelt belegt !!!!\r\n\r\n Block 05    2 Zeichen\r\n"},
      // Number texts longer than the few bytes taken at once, and the widest count.
      {summary("12345678", 0, 10, false), " Block 12345678   10 Zeichen\r\n"},
      {summary("123456789", 0, 9999, false), " Block 123456789 9999 Zeichen\r\n"},
      {summary("1", 1, INT64_MAX, false), " Block  1 9223372036854775807 Zeichen\r\n"},
      {summary("63", 63, 100, true), "\r\n !!!! Block 63 doppelt belegt !!!!\r\n\r\n Block 63  100 Zeichen\r\n"},
  };
  BlockReport report(output_, false);
  const int presentsBefore = terminal_.presents;
  std::string expected;
  for (const Case& c : cases) {
    report.reportBlock(c.block);
    expected += c.expected;
  }
  std::string bytes = written();
  EXPECT_EQ(bytes, expected);
  expectScreenShows(bytes);
  // Each block reaches the screen in one piece, its warning with it: a long
  // report scrolls by one screen update a block, not one a field or a line.
  EXPECT_EQ(terminal_.presents - presentsBefore, static_cast<int>(std::size(cases)));
}

struct SummaryCase {
  const char* name;
  ScanTotals totals;
  std::vector<int> used;
  std::string freeRows;  // what follows the free heading
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class ReportSummary : public ReportLines, public ::testing::WithParamInterface<SummaryCase> {};

std::vector<int> allBut(std::vector<int> freeNumbers) {
  std::vector<int> used;
  for (int n = 0; n < blockCount; ++n)
    if (std::find(freeNumbers.begin(), freeNumbers.end(), n) == freeNumbers.end()) used.push_back(n);
  return used;
}

TEST_P(ReportSummary, TotalsAndFreeRows) {
  const SummaryCase& c = GetParam();
  BlockTable table;
  for (int n : c.used) table.used[n] = 1;
  BlockReport(output_, false).reportSummary(c.totals, table);
  std::string bytes = written();
  EXPECT_EQ(bytes, "\r\n Gesamtes Programm " + std::to_string(c.totals.totalCharacters) +
                       " Zeichen\r\n Gesamtes Programm " + std::to_string(c.totals.totalLines) +
                       " Zeilen\r\n\r\n Freie Bl\x94"
                       "cke: \r\n" +
                       c.freeRows);
  expectScreenShows(bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tables, ReportSummary,
    ::testing::Values(
        SummaryCase{"no block free", {16, 11}, allBut({}), ""},
        SummaryCase{"one full row", {5, 2}, allBut({0, 9, 10, 20, 30, 40, 50, 63}),
                    "  0  9 10 20 30 40 50 63\r\n"},
        SummaryCase{"a part row", {1, 1}, allBut({2, 61}), "  2 61"},
        SummaryCase{"nine free", {0, 0}, allBut({0, 1, 2, 3, 4, 5, 6, 7, 8}),
                    "  0  1  2  3  4  5  6  7\r\n  8"},
        SummaryCase{"totals wider than 32 bits", {5000000000, 70000}, allBut({}), ""}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return "case" + std::to_string(info.index); });
// clang-format on

}  // namespace
}  // namespace blockmap
