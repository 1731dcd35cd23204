// What the terminal does to blockmap while it runs: a suspend from an
// interactive shell and the return with fg, and a resize in the middle of
// the report. The program takes the terminal back each time and the report
// comes out as it would have without.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstddef>
#include <string>

#include "tests/e2e/blockmap_fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace e2e {
namespace {

using blockmap::test_support::workedListing;
using blockmap::test_support::workedReport;

using BlockmapTerminalEvents = BlockmapFixture;

bool rawModes(const TerminalSession& s) {
  const termios t = s.terminalModes();
  return (t.c_lflag & (ICANON | ECHO)) == 0;
}

// Ctrl-Z at a prompt and at the closing wait: the shell gets its terminal
// while the program is stopped, and after fg the program has its raw modes
// and its whole screen back.
TEST_F(BlockmapTerminalEvents, SuspendAndResumeFromAnInteractiveShell) {
  write("ACHSE1.TXT", workedListing);
  SessionOptions o = options();
  o.program = "/bin/bash";
  o.arguments = {"--norc", "--noprofile", "--noediting", "-i"};
  o.environment = {"PS1=$ ", "HISTFILE=/dev/null"};
  TerminalSession s(o);
  ASSERT_TRUE(s.waitForText("$ "));
  s.type(std::string(BLOCKMAP_PATH) + "\r");
  ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: "));
  s.type("ACHSE1");
  ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: ACHSE1"));

  auto suspendAndResume = [&](int row, const std::string& shown) {
    s.pressCtrl('z');
    ASSERT_TRUE(s.waitForText("Stopped"));
    ASSERT_TRUE(s.waitFor([&] { return !rawModes(s); }, "the shell's modes while stopped"));
    s.type("fg\r");
    ASSERT_TRUE(s.waitFor([&] { return !s.screenContains("Stopped") && s.row(row).rfind(shown, 0) == 0; },
                          "the screen drawn again"));
    EXPECT_TRUE(rawModes(s));
  };
  suspendAndResume(1, "Filenamen angeben: ACHSE1");
  s.type(".TXT\r");  // typing goes on where it stopped
  ASSERT_TRUE(s.waitForTextAt(1, 2, "Ausgabefile angeben: "));
  s.type("ACHSE1.BLK\r");
  ASSERT_TRUE(s.waitForTextAt(1, 23, " 59 60 61 62 63"));
  suspendAndResume(23, " 59 60 61 62 63");
  expectRows(s, 1, {"Filenamen angeben: ACHSE1.TXT", "Ausgabefile angeben: ACHSE1.BLK"});
  expectRows(s, 3, workedReport);

  // A line feed as the closing key: left for the shell, it ends an empty
  // line there whatever modes it arrived in, and $? stays the program's.
  const std::size_t mark = s.output().size();
  s.type("\n");
  ASSERT_TRUE(s.waitForOutput("$ $ ", mark));  // the prompt after the program, then after the empty line
  s.type("echo \"[status $?]\"\r");
  ASSERT_TRUE(s.waitForText("[status 0]"));
  EXPECT_EQ(read("ACHSE1.BLK"), reportFile("ACHSE1.TXT", workedReport, false));
  s.type("exit\r");
  EXPECT_TRUE(s.exitsWith(0));
}

// A resize while the listing, a FIFO, still waits for its writer ends
// neither the wait nor the listing.
TEST_F(BlockmapTerminalEvents, ResizeWhileTheListingWaitsForItsWriter) {
  TerminalSession s(options());
  FifoWriter fifo(s, path("LISTE"));
  enterNames(s, "LISTE", "AUS.BLK");
  ASSERT_TRUE(s.waitForCursor(1, 3));
  // The rows stand from before the resize: the repaint's clear tells that it came.
  const std::size_t mark = s.output().size();
  s.resize(60, 20);
  ASSERT_TRUE(s.waitForOutput("\x1b[2J", mark));
  ASSERT_TRUE(s.waitFor([&] { return s.text(1, 1, 19) == "Filenamen angeben: "; }, "the screen shown again"));
  s.resize(80, 25);
  ASSERT_TRUE(fifo.open());
  ASSERT_TRUE(fifo.write(workedListing));
  fifo.close();
  ASSERT_TRUE(s.waitForTextAt(1, 23, " 59 60 61 62 63"));
  expectRows(s, 3, workedReport);
  s.type("x");
  EXPECT_TRUE(s.exitsWith(0));
}

// The terminal shrinks and then grows while block lines come in: the
// program follows each size, and at the end the screen shows what a run
// without a resize shows.
TEST_F(BlockmapTerminalEvents, ResizeInTheMiddleOfTheReport) {
  std::string parts[3];
  for (int i = 1; i <= 63; ++i) {
    std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    parts[i <= 20 ? 0 : i <= 40 ? 1 : 2] += ":" + number + "\r\nb3 x\r\n";
  }
  SessionOptions o = options();
  TerminalSession s(o);
  {
    FifoWriter fifo(s, path("LISTE"));
    enterNames(s, "LISTE", "AUS.BLK");
    ASSERT_TRUE(fifo.open());
    ASSERT_TRUE(fifo.write(parts[0]));
    ASSERT_TRUE(s.waitForText(" Block 19    3 Zeichen"));
    s.resize(60, 20);
    ASSERT_TRUE(fifo.write(parts[1]));
    ASSERT_TRUE(s.waitForText(" Block 39    3 Zeichen"));
    s.resize(100, 30);
    ASSERT_TRUE(fifo.write(parts[2]));
  }
  ASSERT_TRUE(s.waitForText(" Gesamtes Programm 126 Zeilen"));
  ASSERT_TRUE(s.waitForCursor(4, 25));  // behind the only free block, 0

  std::filesystem::remove(path("LISTE"));
  write("LISTE", parts[0] + parts[1] + parts[2]);
  std::filesystem::rename(path("AUS.BLK"), path("AUS1.BLK"));
  TerminalSession unresized(options());
  enterNames(unresized, "LISTE", "AUS.BLK");
  ASSERT_TRUE(unresized.waitForCursor(4, 25));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.text(1, row, 80), unresized.row(row)) << "row " << row;
    EXPECT_EQ(s.text(81, row, 20), std::string(20, ' ')) << "row " << row;
  }
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(s.row(row), std::string(100, ' ')) << "row " << row;

  s.type("x");
  unresized.type("x");
  EXPECT_TRUE(s.exitsWith(0));
  EXPECT_TRUE(unresized.exitsWith(0));
  EXPECT_EQ(read("AUS1.BLK"), read("AUS.BLK"));
}

}  // namespace
}  // namespace e2e
