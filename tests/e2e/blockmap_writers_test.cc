// Nothing is written where it does not belong: one blockmap at a time
// writes a report file, standard output that is the listing takes no byte,
// a report file that is standard output too takes none of the report, and
// a failure report after a row left open stands on a line of its own.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/blockmap_fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace e2e {
namespace {

using blockmap::test_support::workedListing;

const char* const refusedReport = "blockmap: AUS.BLK: Zugriff verweigert\n";
// The line ends of a screen's line where the report is no script's.
const std::regex failureReport005("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r?\n");

// blockmap from bash with its standard output redirected: from a script
// with arguments, or at the prompts, the names typed in a terminal, or on
// standard input without one.
struct RedirectedRun {
  const char* name;
  std::vector<std::string> arguments;
  std::string redirection;  // after the run, a pipe too
  bool terminal;
  std::string typed;      // the names at the prompts, none from a script
  std::string firstLine;  // on standard error before the report's line
};

class BlockmapWriters : public BlockmapFixture {
 protected:
  // The session of the shell, which ends with blockmap's exit code; in a
  // terminal, typed is the report's name after ACHSE1.TXT.
  std::unique_ptr<TerminalSession> startRedirected(const RedirectedRun& run) {
    SessionOptions o = options();
    o.program = "/bin/bash";
    o.arguments =
        shellArguments("\"$@\" " + run.redirection + "; exit \"${PIPESTATUS[0]}\"", BLOCKMAP_PATH, run.arguments);
    o.terminal = run.terminal;
    auto s = std::make_unique<TerminalSession>(o);
    if (!s->started()) {
      ADD_FAILURE() << s->startError();
    } else if (run.terminal) {
      enterNames(*s, "ACHSE1.TXT", run.typed);
    } else {
      s->writeStdin(run.typed);
      s->closeStdin();
    }
    return s;
  }
};

// A second blockmap on a report file that the first is still writing (its
// listing a FIFO that has given only a part) is refused with 5, from a
// script and at the prompts, and changes nothing: the first one's report,
// once its listing ends, is the report of a run alone.
TEST_F(BlockmapWriters, SecondWriterOfAReportFileIsRefused) {
  write("ACHSE1.TXT", workedListing);
  TerminalSession first(options());
  FifoWriter listing(first, path("LISTE"));
  enterNames(first, "LISTE", "AUS.BLK");
  ASSERT_TRUE(listing.open());
  const std::string text = workedListing;
  const std::size_t part = text.find(":2\r\n") + 4;  // block 01 complete, block 2 begun
  ASSERT_TRUE(listing.write(text.substr(0, part)));
  // Shown once the first waits for more: its report file is locked by then.
  ASSERT_TRUE(first.waitForText(" Block 01    6 Zeichen"));

  {
    SCOPED_TRACE("from a script");
    TerminalSession second(scriptOptions({"ACHSE1.TXT", "AUS.BLK"}));
    second.closeStdin();
    EXPECT_TRUE(second.exitsWith(5));
    EXPECT_EQ(second.stdoutText(), "");
    const std::string err = second.stderrText();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), refusedReport);
    EXPECT_TRUE(std::regex_match(err.substr(err.find('\n') + 1), failureReport005)) << err;
  }
  {
    SCOPED_TRACE("at the prompts");
    TerminalSession second(options());
    enterNames(second, "ACHSE1.TXT", "AUS.BLK");
    EXPECT_TRUE(second.exitsWith(5));
    expectFailureReport(second, 3, "005");
    EXPECT_TRUE(second.modesRestored());
  }

  ASSERT_TRUE(listing.write(text.substr(part)));
  listing.close();
  ASSERT_TRUE(first.waitForText(" 59 60 61 62 63"));
  first.type("x");
  ASSERT_TRUE(first.exitsWith(0));
  const std::string report = read("AUS.BLK");
  std::filesystem::remove(path("LISTE"));
  write("LISTE", workedListing);
  TerminalSession alone(scriptOptions({"LISTE", "ALLEIN.BLK"}));
  ASSERT_TRUE(alone.exitsWith(0)) << alone.stderrText();
  EXPECT_EQ(report, read("ALLEIN.BLK"));
}

// Any other program that holds the file's lock counts as a writer; the
// file, its bytes and its size, stays as it was.
TEST_F(BlockmapWriters, ReportFileLockedElsewhereStaysUntouched) {
  write("ACHSE1.TXT", workedListing);
  write("AUS.BLK", "ein anderer Bericht\r\n");
  const int held = ::open(path("AUS.BLK").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  TerminalSession s(scriptOptions({"ACHSE1.TXT", "AUS.BLK"}));
  s.closeStdin();
  EXPECT_TRUE(s.exitsWith(5));
  EXPECT_EQ(s.stderrText().substr(0, s.stderrText().find('\n') + 1), refusedReport);
  EXPECT_EQ(read("AUS.BLK"), "ein anderer Bericht\r\n");
  ::close(held);

  // Unlocked, it is written over as ever.
  TerminalSession after(scriptOptions({"ACHSE1.TXT", "AUS.BLK"}));
  EXPECT_TRUE(after.exitsWith(0)) << after.stderrText();
  EXPECT_EQ(read("AUS.BLK").substr(0, 15), "File ACHSE1.TXT");
}

// Standard output that is the listing, under whatever name and also when
// appended to: refused with 5 before a byte goes there, from a script, at
// the prompts with or without a terminal, whatever the report file; the
// failure report goes where standard output does not.
TEST_F(BlockmapWriters, StandardOutputThatIsTheListingIsRefused) {
  const std::string standardOutput = "blockmap: Standardausgabe: ist das Listing selbst (Zugriff verweigert)\n";
  const RedirectedRun runs[] = {
      {"appended from a script", {"ACHSE1.TXT"}, ">>ACHSE1.TXT", false, "", standardOutput},
      {"written from a script", {"ACHSE1.TXT", "AUS.BLK"}, "1<>ACHSE1.TXT", false, "", standardOutput},
      {"another name from a script", {"./LINK.TXT"}, ">>ACHSE1.TXT", false, "", standardOutput},
      {"at the prompts without a terminal", {}, ">>ACHSE1.TXT", false, "ACHSE1.TXT\nAUS.BLK\n", ""},
      {"report to standard output without a terminal", {}, ">>LINK.TXT", false, "ACHSE1.TXT\n\n", ""},
      {"at the prompts in a terminal", {}, ">>ACHSE1.TXT", true, "AUS.BLK", ""},
      {"report to standard output in a terminal", {}, ">>LINK.TXT", true, "", ""},
  };
  write("ACHSE1.TXT", workedListing);
  std::filesystem::create_hard_link(path("ACHSE1.TXT"), path("LINK.TXT"));
  for (const RedirectedRun& run : runs) {
    SCOPED_TRACE(run.name);
    const std::unique_ptr<TerminalSession> session = startRedirected(run);
    TerminalSession& s = *session;
    EXPECT_TRUE(s.exitsWith(5));
    EXPECT_EQ(read("ACHSE1.TXT"), workedListing);
    EXPECT_FALSE(exists("AUS.BLK"));
    const std::string err = s.stderrText();
    if (run.terminal) {
      expectFailureReport(s, 3, "005");
      EXPECT_TRUE(s.modesRestored());
    } else {
      EXPECT_EQ(s.stdoutText(), "");
      EXPECT_EQ(err.substr(0, run.firstLine.size()), run.firstLine);
      EXPECT_TRUE(std::regex_match(err.substr(run.firstLine.size()), failureReport005)) << escapeBytes(err);
    }
  }
}

// A report file that is standard output too, under whatever name, would
// be written through two descriptors with their own offsets (or appended
// to by both): refused with 5 before a byte of the report is written, from
// a script and at the prompts, with or without a terminal. The failure
// report goes to standard error, or to the screen.
TEST_F(BlockmapWriters, ReportFileThatIsStandardOutputIsRefused) {
  const RedirectedRun runs[] = {
      {"the same name",
       {"ACHSE1.TXT", "R.BLK"},
       ">R.BLK",
       false,
       "",
       "blockmap: R.BLK: ist die Standardausgabe (Zugriff verweigert)\n"},
      {"appended to",
       {"ACHSE1.TXT", "R.BLK"},
       ">>R.BLK",
       false,
       "",
       "blockmap: R.BLK: ist die Standardausgabe (Zugriff verweigert)\n"},
      {"read and written",
       {"ACHSE1.TXT", "./R.BLK"},
       "1<>R.BLK",
       false,
       "",
       "blockmap: ./R.BLK: ist die Standardausgabe (Zugriff verweigert)\n"},
      {"through /dev/stdout",
       {"ACHSE1.TXT", "/dev/stdout"},
       ">>R.BLK",
       false,
       "",
       "blockmap: /dev/stdout: ist die Standardausgabe (Zugriff verweigert)\n"},
      {"through a link",
       {"ACHSE1.TXT", "LINK.BLK"},
       ">>R.BLK",
       false,
       "",
       "blockmap: LINK.BLK: ist die Standardausgabe (Zugriff verweigert)\n"},
      {"a pipe through /dev/stdout",
       {"ACHSE1.TXT", "/dev/stdout"},
       "| cat >>R.BLK",
       false,
       "",
       "blockmap: /dev/stdout: ist die Standardausgabe (Zugriff verweigert)\n"},
      {"at the prompts without a terminal", {}, ">>R.BLK", false, "ACHSE1.TXT\nR.BLK\n", ""},
      {"at the prompts in a terminal", {}, ">>R.BLK", true, "R.BLK", ""},
  };
  write("ACHSE1.TXT", workedListing);
  for (const RedirectedRun& run : runs) {
    SCOPED_TRACE(run.name);
    write("R.BLK", "alter Inhalt\n");
    std::filesystem::remove(path("LINK.BLK"));
    std::filesystem::create_hard_link(path("R.BLK"), path("LINK.BLK"));
    const std::unique_ptr<TerminalSession> session = startRedirected(run);
    TerminalSession& s = *session;
    EXPECT_TRUE(s.exitsWith(5)) << s.stderrText() << s.dump();
    const std::string left = read("R.BLK");
    EXPECT_EQ(left.find("File "), std::string::npos) << escapeBytes(left);
    if (run.redirection != ">R.BLK") {
      EXPECT_EQ(left.substr(0, 13), "alter Inhalt\n");
    }
    // On standard output where that is no terminal (here the file), as every failure report.
    const std::string shown = s.screenText() + s.stderrText() + left;
    EXPECT_NE(shown.find("Runtime error 005 at "), std::string::npos) << shown;
    EXPECT_EQ(s.stderrText().substr(0, run.firstLine.size()), run.firstLine);
  }

  // Standard output that is the console is written through the screen,
  // whatever name the report file has: each line, and each free number,
  // twice, as at Enter alone.
  TerminalSession console(options());
  TerminalSession& s = console;
  enterNames(s, "ACHSE1.TXT", "/dev/stdout");
  ASSERT_TRUE(s.waitForText(" 59 59 60 60 61 61 62 62 63 63")) << s.dump();
  s.type("x");
  EXPECT_TRUE(s.exitsWith(0));
}

// Without a terminal the screen is plain lines, and the report file that
// fails at its one write, the last (under a file-size limit of 0), is reported
// after the open last row of free blocks, on a line of its own.
TEST_F(BlockmapWriters, FailureReportAfterTheLastRowStandsOnItsOwnLine) {
  write("ACHSE1.TXT", workedListing);
  SessionOptions o = options();
  o.program = "/bin/sh";
  o.arguments = shellArguments("ulimit -f 0 && exec \"$@\"", BLOCKMAP_PATH, {});
  o.terminal = false;
  TerminalSession s(o);
  s.writeStdin("ACHSE1.TXT\nAUS.BLK\n");
  s.closeStdin();
  EXPECT_TRUE(s.exitsWith(101));
  const std::string out = s.stdoutText();
  EXPECT_TRUE(
      std::regex_search(out, std::regex("\n 59 60 61 62 63\nRuntime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$")))
      << escapeBytes(out);
}

}  // namespace
}  // namespace e2e
