// blockmap as the user meets it: typed names, the report on the screen and
// in the file, the failure ends, the standard streams, the closing key.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace {

using blockmap::testing::workedListing;
using blockmap::testing::workedReport;

// The output file of a report: header, then the lines joined by CR LF.
std::string reportFile(const std::string& listingName, const std::vector<std::string>& lines,
                       bool lastLineEnded) {
  std::string s = "File " + listingName + "\r\n\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i)
    s += lines[i] + (i + 1 < lines.size() || lastLineEnded ? "\r\n" : "");
  return s;
}

// A screen row as the harness gives it: UTF-8, padded to 80 columns.
std::string screenRow(const std::string& cp437) {
  std::string row = e2e::fromCp437(cp437);
  return row + std::string(80 - cp437.size(), ' ');
}

class Blockmap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "blockmap-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }

  e2e::SessionOptions options() {
    e2e::SessionOptions o;
    o.program = BLOCKMAP_PATH;
    o.workingDirectory = dir_.string();
    return o;
  }

  // Answers both prompts.
  static void enterNames(e2e::TerminalSession& s, const std::string& listing, const std::string& output) {
    ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: "));
    s.type(listing);
    s.press(e2e::Key::enter);
    ASSERT_TRUE(s.waitForTextAt(1, 2, "Ausgabefile angeben: "));
    s.type(output);
    s.press(e2e::Key::enter);
  }

  // The rows from `first` on show these lines.
  static void expectRows(const e2e::TerminalSession& s, int first, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(s.row(first + static_cast<int>(i)), screenRow(lines[i])) << "row " << first + i;
  }

  static void expectFailureReport(const e2e::TerminalSession& s, int row, const char* number) {
    std::regex report(std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\. *");
    EXPECT_TRUE(std::regex_match(s.row(row), report)) << s.dump();
  }

  std::filesystem::path dir_;
};

TEST_F(Blockmap, WorkedExampleOnScreenAndInTheFile) {
  write("ACHSE1.TXT", workedListing);
  e2e::TerminalSession s(options());
  enterNames(s, "ACHSE1.TXT", "ACHSE1.BLK");
  ASSERT_TRUE(s.waitForTextAt(1, 23, " 59 60 61 62 63"));

  expectRows(s, 1, {"Filenamen angeben: ACHSE1.TXT", "Ausgabefile angeben: ACHSE1.BLK"});
  expectRows(s, 3, workedReport);
  expectRows(s, 24, {"", ""});
  EXPECT_EQ(s.cursor(), (e2e::Position{16, 23}));
  EXPECT_EQ(s.status().kind, e2e::ExitStatus::Kind::running) << "ended without the closing key";

  s.type("x");
  EXPECT_TRUE(s.exitsWith(0));
  EXPECT_EQ(read("ACHSE1.BLK"), reportFile("ACHSE1.TXT", workedReport, false));
  EXPECT_EQ(s.row(23), screenRow(" 59 60 61 62 63")) << "the closing key was echoed";
}

TEST_F(Blockmap, EmptyListingFreesEveryBlock) {
  write("LEER.TXT", "");
  std::vector<std::string> report = {"", " Gesamtes Programm 0 Zeichen", " Gesamtes Programm 0 Zeilen", "",
                                     " Freie Bl\x94" "cke: "};
  for (int row = 0; row < 8; ++row) {
    std::string line;
    for (int n = row * 8; n < row * 8 + 8; ++n) line += (n < 10 ? "  " : " ") + std::to_string(n);
    report.push_back(line);
  }

  e2e::TerminalSession s(options());
  enterNames(s, "LEER.TXT", "LEER.BLK");
  ASSERT_TRUE(s.waitForTextAt(1, 15, " 56 57 58 59 60 61 62 63"));
  expectRows(s, 3, report);
  EXPECT_TRUE(s.waitForCursor(1, 16));  // the last row's line end is a write of its own

  s.press(e2e::Key::enter);
  EXPECT_TRUE(s.exitsWith(0));
  // The header's empty line and the one before the totals both stand in the file.
  EXPECT_EQ(read("LEER.BLK"), reportFile("LEER.TXT", report, true));
}

TEST_F(Blockmap, MissingListingEndsWithErrorTwoAndCreatesNothing) {
  e2e::TerminalSession s(options());
  enterNames(s, "FEHLT.TXT", "NEU.BLK");
  EXPECT_TRUE(s.exitsWith(2));
  expectFailureReport(s, 3, "002");
  EXPECT_FALSE(exists("NEU.BLK"));
}

TEST_F(Blockmap, FullDiskEndsWithErrorOneHundredOne) {
  write("ACHSE1.TXT", workedListing);
  e2e::TerminalSession s(options());
  enterNames(s, "ACHSE1.TXT", "/dev/full");
  EXPECT_TRUE(s.exitsWith(101));
  EXPECT_TRUE(s.screenContains("Runtime error 101 at ")) << s.dump();
}

// An empty first name reads the listing from standard input while the
// keyboard stays the terminal.
TEST_F(Blockmap, ListingFromStandardInput) {
  write("ACHSE1.TXT", workedListing);
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "file");
    e2e::SessionOptions o = options();
    if (pipe)
      o.stdinPipe = true;
    else
      o.stdinFile = "ACHSE1.TXT";
    e2e::TerminalSession s(o);
    if (pipe) {
      s.writeStdin(workedListing);
      s.closeStdin();
    }
    enterNames(s, "", "AUS.BLK");
    ASSERT_TRUE(s.waitForTextAt(1, 23, " 59 60 61 62 63"));
    expectRows(s, 3, workedReport);
    s.type("x");
    EXPECT_TRUE(s.exitsWith(0));
    EXPECT_EQ(read("AUS.BLK"), reportFile("", workedReport, false));
  }
}

// Without any terminal the names come from the standard input, and so does
// the listing when its name is empty; the screen goes to the standard output
// as plain lines. The end of the input must end the wait for the closing key.
TEST_F(Blockmap, WithoutTerminalEndsAtTheEndOfInput) {
  write("ACHSE1.TXT", workedListing);
  struct Piped {
    const char* name;
    std::string input;
    std::string listingName;
  };
  const Piped runs[] = {
      {"names only", "ACHSE1.TXT\nAUS.BLK\n", "ACHSE1.TXT"},
      {"names, then the listing on the same input", std::string("\nAUS.BLK\n") + workedListing, ""},
  };
  for (const Piped& run : runs) {
    SCOPED_TRACE(run.name);
    e2e::SessionOptions o = options();
    o.terminal = false;
    e2e::TerminalSession s(o);
    ASSERT_TRUE(s.started()) << s.startError();
    s.writeStdin(run.input);
    s.closeStdin();
    ASSERT_TRUE(s.exitsWith(0)) << e2e::escapeBytes(s.stdoutText());
    EXPECT_EQ(read("AUS.BLK"), reportFile(run.listingName, workedReport, false));

    // Rows as plain lines: no trailing blanks.
    std::vector<std::string> rows = {"Filenamen angeben: " + run.listingName, "Ausgabefile angeben: AUS.BLK"};
    rows.insert(rows.end(), workedReport.begin(), workedReport.end());
    std::string expected;
    for (std::string& row : rows) {
      while (!row.empty() && row.back() == ' ') row.pop_back();
      expected += e2e::fromCp437(row) + "\n";
    }
    EXPECT_EQ(s.stdoutText(), expected) << e2e::escapeBytes(s.stdoutText());
  }
}

// A key typed before the report is complete ends the wait for the closing key
// without being read: nothing of it shows.
TEST_F(Blockmap, KeyTypedAheadEndsTheRunUnread) {
  write("ACHSE1.TXT", workedListing);
  e2e::TerminalSession s(options());
  ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: "));
  s.type("ACHSE1.TXT\rACHSE1.BLK\rz");
  EXPECT_TRUE(s.exitsWith(0));
  expectRows(s, 3, workedReport);
  EXPECT_FALSE(s.screenContains("z")) << s.dump();
  EXPECT_EQ(read("ACHSE1.BLK"), reportFile("ACHSE1.TXT", workedReport, false));
}

// The key that ends the wait is only looked at: the shell that started the
// program reads it next. (A line feed, so that the shell's line input ends
// whatever terminal modes the key arrived in.)
TEST_F(Blockmap, ClosingKeyIsLeftForTheShell) {
  write("ACHSE1.TXT", workedListing);
  e2e::SessionOptions o = options();
  o.program = "/bin/sh";
  o.arguments = {"-c", "\"$@\"; IFS= read -r key; echo \"[shell read: $key]\"", "sh"};
  for (const std::string& word : e2e::launchCommand(BLOCKMAP_PATH)) o.arguments.push_back(word);
  e2e::TerminalSession s(o);
  enterNames(s, "ACHSE1.TXT", "ACHSE1.BLK");
  ASSERT_TRUE(s.waitForTextAt(1, 23, " 59 60 61 62 63"));
  s.type("z\n");
  EXPECT_TRUE(s.waitForText("[shell read: z]"));
  EXPECT_TRUE(s.exitsWith(0));
}

}  // namespace
