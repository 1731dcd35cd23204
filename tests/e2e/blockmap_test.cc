// blockmap as the user meets it: typed names, the report on the screen and
// in the file, the failure ends, the standard streams, the closing key.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/blockmap_fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace {

using blockmap::test_support::workedListing;
using blockmap::test_support::workedReport;

using e2e::reportFile;
using e2e::screenRow;

class Blockmap : public e2e::BlockmapFixture {
 protected:
  // The sample listing of the README typed at the prompts from the top of
  // the source tree, with the report file output; the report's rows as the
  // screen shows them before the closing key.
  std::vector<std::string> runSampleAtThePrompts(const std::string& output) {
    e2e::SessionOptions o = options();
    o.workingDirectory = SOURCE_DIR;
    e2e::TerminalSession s(o);
    enterNames(s, "examples/hubtisch.txt", output);
    EXPECT_TRUE(s.waitForText(" 60 61 62"));
    std::vector<std::string> rows;
    for (int row = 3; row <= s.cursor().row; ++row) rows.push_back(s.row(row));
    s.press(e2e::Key::enter);
    EXPECT_TRUE(s.exitsWith(0));
    return rows;
  }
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

// The shell's prompt after the end starts on a line of its own: one line
// end when the cursor stood after text, none when it stood in column 1, and
// the screen as the program left it.
TEST_F(Blockmap, PromptAfterTheEndStartsOnALineOfItsOwn) {
  write("ACHSE1.TXT", workedListing);
  write("LEER.TXT", "");
  struct Ending {
    const char* listing;
    int lastRow;
    std::string lastText;
    e2e::Position cursor;  // at the end of the report
  };
  const Ending endings[] = {
      {"ACHSE1.TXT", 23, " 59 60 61 62 63", {16, 23}},
      {"LEER.TXT", 15, " 56 57 58 59 60 61 62 63", {1, 16}},  // the free rows end with a full one
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.listing);
    e2e::SessionOptions o = options();
    o.program = "/bin/sh";
    o.arguments = {"-c", "\"$0\"; printf '[prompt]'; sleep 5", BLOCKMAP_PATH};
    e2e::TerminalSession s(o);
    enterNames(s, e.listing, "AUS.BLK");
    ASSERT_TRUE(s.waitForTextAt(1, e.lastRow, e.lastText));
    ASSERT_TRUE(s.waitForCursor(e.cursor.column, e.cursor.row));
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(s.row(row));

    s.press(e2e::Key::enter);
    const int promptRow = e.cursor.column == 1 ? e.cursor.row : e.cursor.row + 1;
    ASSERT_TRUE(s.waitForTextAt(1, promptRow, "[prompt]"));
    for (int row = 1; row <= 25; ++row) {
      if (row == promptRow) continue;
      EXPECT_EQ(s.row(row), rows[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_TRUE(s.modesRestored());
  }
}

// The sample listing of the README gives the report stored beside it, byte
// for byte, when its name is typed from the top of the source tree.
TEST_F(Blockmap, SampleListingGivesTheSampleReport) {
  runSampleAtThePrompts(dir_.file("hubtisch.blk"));
  std::ifstream sample(std::string(SOURCE_DIR) + "/examples/hubtisch.blk", std::ios::binary);
  ASSERT_TRUE(sample) << "no examples/hubtisch.blk";
  EXPECT_EQ(read("hubtisch.blk"), std::string(std::istreambuf_iterator<char>(sample), {}));
}

TEST_F(Blockmap, EmptyListingFreesEveryBlock) {
  write("LEER.TXT", "");
  std::vector<std::string> report = {"", " Gesamtes Programm 0 Zeichen", " Gesamtes Programm 0 Zeilen", "",
                                     " Freie Bl\x94"
                                     "cke: "};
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

// A report of many screens goes by in frames; once blockmap waits for the
// key, the screen shows the report's last rows in full.
TEST_F(Blockmap, LongReportStandsInFullWhenTheKeyIsAwaited) {
  std::string listing;
  for (int i = 0; i < 3000; ++i)
    listing += ":" + std::to_string(100 + i % 64).substr(1) + "\r\nb" + std::to_string(i) + " Satz\r\n";
  write("LANG.TXT", listing);
  e2e::TerminalSession s(options());
  enterNames(s, "LANG.TXT", "LANG.BLK");
  ASSERT_TRUE(s.waitForCursor(1, 25));
  ASSERT_TRUE(s.waitForTextAt(1, 24,
                              e2e::fromCp437(" Freie Bl\x94"
                                             "cke: ")));
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(s.row(row));
  s.press(e2e::Key::enter);
  ASSERT_TRUE(s.exitsWith(0));

  // Every block number is used: the file ends with the free heading's line end.
  const std::string file = read("LANG.BLK");
  std::vector<std::string> lines;
  for (std::size_t from = 0, end; (end = file.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(file.substr(from, end - from));
  ASSERT_GE(lines.size(), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(rows[i], screenRow(lines[lines.size() - 24 + i])) << "row " << i + 1;
  EXPECT_EQ(rows[24], std::string(80, ' '));
}

TEST_F(Blockmap, MissingListingEndsWithErrorTwoAndCreatesNothing) {
  e2e::TerminalSession s(options());
  enterNames(s, "FEHLT.TXT", "NEU.BLK");
  EXPECT_TRUE(s.exitsWith(2));
  expectFailureReport(s, 3, "002");
  EXPECT_EQ(s.cursor(), (e2e::Position{1, 4})) << "the report's own line end is the only one";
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

// The report file as the console (Enter alone at the second prompt): every
// write goes to the file, then to the console, which are one. What the
// screen then shows, as plain lines, by that rule from the file's bytes: the
// header once (for the file alone), each report line twice, and each free
// number twice, one after the other, with each line end of their rows.
std::vector<std::string> twiceOverRows(const std::string& listingName, const std::string& file) {
  const std::string header = "File " + listingName + "\r\n\r\n";
  EXPECT_EQ(file.substr(0, header.size()), header);
  std::string stream = header;
  std::size_t at = header.size();
  const std::size_t freeRows = file.find("cke: \r\n") + 7;
  for (std::size_t end; at < freeRows && (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
    stream += file.substr(at, end + 2 - at) + file.substr(at, end + 2 - at);
  for (; at < file.size(); at += file.compare(at, 2, "\r\n") == 0 ? 2 : 3) {
    const std::size_t piece = file.compare(at, 2, "\r\n") == 0 ? 2 : 3;
    stream += file.substr(at, piece) + file.substr(at, piece);
  }
  std::vector<std::string> rows;
  for (std::size_t from = 0, end;; from = end + 2) {
    end = stream.find("\r\n", from);
    std::string row = stream.substr(from, end == std::string::npos ? std::string::npos : end - from);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(e2e::fromCp437(row));
    if (end == std::string::npos) break;
  }
  return rows;
}

// A block whose number was used before: its empty line, warning, empty line
// and block line each stand twice in turn on the screen and on standard
// output, as every other report line does, never the group twice over.
TEST_F(Blockmap, ReportFileThatIsTheConsoleGetsEachLineTwiceInTurn) {
  std::string manyAgain;
  for (int i = 0; i < 70; ++i) manyAgain += ":" + std::to_string(i % 3) + "\r\nb" + std::to_string(i) + "\r\n";
  // Nothing is free: the warnings stand on the last screen.
  std::string everyOneThenAgain;
  for (int i = 0; i < 66; ++i) everyOneThenAgain += ":" + std::to_string(i < 64 ? i : i - 63) + "\r\nb\r\n";
  const struct {
    const char* name;
    std::string listing;
  } listings[] = {
      {"one number used again", ":1\r\nab\r\n:1\r\ncd\r\n"},
      {"the worked example", workedListing},
      {"used again in a row, another number text", ":05\r\nab\r\n:5\r\ncd\r\n:05\r\n:5\r\nx y\r\n:7\r\nz\r\n"},
      {"every block after the third", manyAgain},
      {"every number used, the last two again", everyOneThenAgain},
  };
  for (const auto& l : listings) {
    SCOPED_TRACE(l.name);
    write("L.TXT", l.listing);
    e2e::TerminalSession script(scriptOptions({"L.TXT", "R.BLK"}));
    ASSERT_TRUE(script.exitsWith(0)) << script.stderrText();
    const std::vector<std::string> rows = twiceOverRows("L.TXT", read("R.BLK"));

    // Without a terminal: the screen's rows are standard output's lines.
    e2e::SessionOptions o = options();
    o.terminal = false;
    e2e::TerminalSession plain(o);
    plain.writeStdin("L.TXT\n\n");
    plain.closeStdin();
    ASSERT_TRUE(plain.exitsWith(0)) << plain.stderrText();
    std::string expected = "Filenamen angeben: L.TXT\nAusgabefile angeben:\n";
    // The row of the cursor after a last line end holds nothing to write.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (i + 1 < rows.size() || !rows[i].empty()) expected += rows[i] + "\n";
    EXPECT_EQ(plain.stdoutText(), expected);

    // In a terminal: the screen shows the last 25 of the same rows.
    std::vector<std::string> all = {"Filenamen angeben: L.TXT", "Ausgabefile angeben:"};
    all.insert(all.end(), rows.begin(), rows.end());
    if (all.size() > 25) all.erase(all.begin(), all.end() - 25);
    e2e::TerminalSession s(options());
    enterNames(s, "L.TXT", "");
    ASSERT_TRUE(s.waitForCursor(static_cast<int>(all.back().size()) + 1, static_cast<int>(all.size())));
    std::vector<std::string> shown;
    for (int row = 1; row <= static_cast<int>(all.size()); ++row) {
      shown.push_back(s.row(row));
      while (!shown.back().empty() && shown.back().back() == ' ') shown.back().pop_back();
    }
    EXPECT_EQ(shown, all) << s.dump();
    s.type("x");
    EXPECT_TRUE(s.exitsWith(0));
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

// --- From a script ------------------------------------------------------------

// Lines as the no-terminal mode writes the screen's (UTF-8) rows: no
// trailing blanks, each ended by a line feed.
std::string plainLines(const std::vector<std::string>& rows) {
  std::string lines;
  for (std::string row : rows) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    lines += row + "\n";
  }
  return lines;
}

// The same of report lines in code page 437.
std::string plainReportLines(const std::vector<std::string>& cp437Lines) {
  std::vector<std::string> rows;
  for (const std::string& line : cp437Lines) rows.push_back(e2e::fromCp437(line));
  return plainLines(rows);
}

// With the names as arguments: the interactive run's report without the
// prompts and the closing key, its rows as lines on standard output and its
// file byte for byte; the terminal, though there, gets nothing at all.
TEST_F(Blockmap, ScriptRunMatchesTheInteractiveRun) {
  const std::vector<std::string> rows = runSampleAtThePrompts(dir_.file("interactive.blk"));
  e2e::SessionOptions o = options();
  o.workingDirectory = SOURCE_DIR;
  o.arguments = {"examples/hubtisch.txt", dir_.file("script.blk")};
  o.stdoutPipe = true;
  e2e::TerminalSession script(o);
  ASSERT_TRUE(script.exitsWith(0));
  EXPECT_EQ(script.stdoutText(), plainLines(rows));
  EXPECT_EQ(read("script.blk"), read("interactive.blk"));
  EXPECT_EQ(script.output(), "") << "the terminal got something";
  EXPECT_TRUE(script.modesRestored());
}

// Standard output the terminal itself: the same plain lines, which the line
// discipline ends with CR LF; no escape sequence, the modes as they were,
// the cursor under the last line. Without REPORT no file is made.
TEST_F(Blockmap, ScriptRunAtTheTerminalWritesPlainLines) {
  write("ACHSE1.TXT", workedListing);
  e2e::SessionOptions o = options();
  o.arguments = {"ACHSE1.TXT"};
  e2e::TerminalSession s(o);
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << e2e::escapeBytes(s.output());
  EXPECT_TRUE(s.modesRestored());
  expectRows(s, 1, workedReport);
  EXPECT_EQ(s.cursor(), (e2e::Position{1, static_cast<int>(workedReport.size()) + 1}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "a file was made";
}

// The failures end with the error's number as exit code and the files as
// the interactive run leaves them; standard output holds only the report's
// lines, and standard error one line that names the file and the reason,
// then the failure report's line.
TEST_F(Blockmap, ScriptRunFailuresGoToStandardError) {
  struct Failure {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string line;  // the first on standard error
  };
  const Failure failures[] = {
      {"missing listing", {"FEHLT.TXT", "NEU.BLK"}, 2, "blockmap: FEHLT.TXT: Datei nicht gefunden"},
      {"missing listing, no report file", {"FEHLT.TXT"}, 2, "blockmap: FEHLT.TXT: Datei nicht gefunden"},
      {"a name after the double dash", {"--", "-x"}, 2, "blockmap: -x: Datei nicht gefunden"},
      {"missing folder", {"ACHSE1.TXT", "FEHLT/NEU.BLK"}, 3, "blockmap: FEHLT/NEU.BLK: Pfad nicht gefunden"},
      {"report file is the listing",
       {"ACHSE1.TXT", "./ACHSE1.TXT"},
       5,
       "blockmap: ./ACHSE1.TXT: ist das Listing selbst (Zugriff verweigert)"},
      // A device, written through: its first write, the header, fails.
      {"report file on a full disk",
       {"ACHSE1.TXT", "/dev/full"},
       101,
       "blockmap: /dev/full: nicht alles geschrieben (Datentr\xc3\xa4ger voll, Gr\xc3\xb6\xc3\x9f"
       "engrenze oder kein "
       "Leser mehr)"},
  };
  write("ACHSE1.TXT", workedListing);
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    e2e::TerminalSession s(scriptOptions(f.arguments));
    ASSERT_TRUE(s.started()) << s.startError();
    s.closeStdin();
    EXPECT_TRUE(s.exitsWith(f.code));
    char number[4];
    std::snprintf(number, sizeof number, "%03d", f.code);
    EXPECT_EQ(s.stdoutText(), "");
    const std::string err = s.stderrText();
    EXPECT_EQ(err.substr(0, err.find('\n')), f.line);
    EXPECT_TRUE(std::regex_match(err.substr(err.find('\n') + 1), std::regex(std::string("Runtime error ") + number +
                                                                            " at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << e2e::escapeBytes(err);
    EXPECT_FALSE(exists("NEU.BLK"));
    EXPECT_EQ(read("ACHSE1.TXT"), workedListing);
  }
}

// An empty LISTING is the standard input, as Enter alone at the prompt; a
// name in UTF-8 names the file a directory listing shows and stands in the
// file's header in code page 437, as typed at the prompt; a name of 255
// characters is whole, one of 256 refused.
TEST_F(Blockmap, ScriptRunNames) {
  write(
      "\xc3\x9c"
      "bersicht.txt",
      workedListing);
  const std::string longest = std::string(251, 'a') + ".txt";
  write(longest, workedListing);
  struct Named {
    std::vector<std::string> arguments;
    std::string header;  // of AUS.BLK
  };
  const Named runs[] = {
      {{"", "AUS.BLK"}, ""},
      {{"\xc3\x9c"
        "bersicht.txt",
        "AUS.BLK"},
       "\x9a"
       "bersicht.txt"},
      {{longest, "AUS.BLK"}, longest},
  };
  for (const Named& run : runs) {
    SCOPED_TRACE(run.header);
    e2e::TerminalSession s(scriptOptions(run.arguments));
    ASSERT_TRUE(s.started()) << s.startError();
    s.writeStdin(workedListing);
    s.closeStdin();
    ASSERT_TRUE(s.exitsWith(0)) << s.stderrText();
    EXPECT_EQ(s.stdoutText(), plainReportLines(workedReport));
    EXPECT_EQ(read("AUS.BLK"), reportFile(run.header, workedReport, false));
  }

  e2e::TerminalSession s(scriptOptions({longest + "x"}));
  EXPECT_TRUE(s.exitsWith(2));
  EXPECT_EQ(s.stdoutText(), "");
  EXPECT_EQ(s.stderrText(), "blockmap: LISTING ist l\xc3\xa4nger als 255 Zeichen\nHilfe: blockmap --help\n");
}

}  // namespace
