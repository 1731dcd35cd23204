// Every way out of blockmap that is not its normal end: the break key, the
// ending signals and the terminal lost wherever the program waits, a full
// file, a standard output that is gone, names the system cannot take. Each
// leaves the terminal as it was found, tells the user, and keeps every
// whole line written before the stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/blockmap_fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace e2e {
namespace {

using blockmap::test_support::workedListing;
using blockmap::test_support::workedReport;

// How a run is ended from outside, and the exit code that says so.
struct Ending {
  const char* name;
  int signalNumber;  // 0: the break key, Ctrl-C, or the terminal lost
  int exitCode;
  // The terminal window closed while SIGHUP is ignored (nohup): the end is
  // SIGHUP's all the same, though no signal comes.
  bool terminalLost = false;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

const Ending endings[] = {
    {"CtrlC", 0, 255},
    {"SIGTERM", SIGTERM, 128 + SIGTERM},
    {"SIGHUP", SIGHUP, 128 + SIGHUP},
    {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
    {"TerminalLost", 0, 128 + SIGHUP, true},
};

std::string endingName(const ::testing::TestParamInfo<Ending>& info) { return info.param.name; }

// What the ending cuts short would last for ever (a FIFO nobody writes, an
// endless scan, the closing key): the bound only tells an end from none, and
// leaves room for a loaded machine that runs the program late.
constexpr Milliseconds endBound{10000};

void end(TerminalSession& s, const Ending& e) {
  if (e.terminalLost)
    s.hangUp();
  else if (e.signalNumber == 0)
    s.pressCtrl('c');
  else
    s.signal(e.signalNumber);
}

// The run has ended as asked, at once, with the terminal given back (a lost
// one has no modes left to look at).
void expectEnded(TerminalSession& s, const Ending& e) {
  EXPECT_TRUE(s.exitsWith(e.exitCode, endBound));
  if (e.terminalLost) return;
  EXPECT_TRUE(s.modesRestored());
  EXPECT_TRUE(s.cursorVisible());
  if (e.signalNumber == 0) {
    EXPECT_TRUE(s.screenContains("^C")) << s.dump();
  }
}

// Blocks 1 to count (numbers beyond 63 taken modulo 64, so they repeat),
// each with one program line of size 3.
std::string manyBlocks(int count) {
  std::string listing;
  for (int i = 1; i <= count; ++i) {
    const int number = i % 64;
    listing += ":" + std::string(number < 10 ? "0" : "") + std::to_string(number) + "\r\nb3 x\r\n";
  }
  return listing;
}

class BlockmapEnding : public BlockmapFixture, public ::testing::WithParamInterface<Ending> {
 protected:
  SessionOptions options() {
    SessionOptions o = BlockmapFixture::options();
    if (GetParam().terminalLost) o.noHangUpSignal = true;
    return o;
  }
};

// A listing that nobody writes: a FIFO waits to open for a writer, and once
// there is one, the read waits for its first byte; standard input that is a
// pipe waits at the read.
TEST_P(BlockmapEnding, EndsAWaitForTheListing) {
  enum Wait { toOpen, toRead, onStandardInput };
  for (Wait wait : {toOpen, toRead, onStandardInput}) {
    SCOPED_TRACE(wait == toOpen ? "waiting to open" : wait == toRead ? "waiting to read" : "on standard input");
    SessionOptions o = options();
    o.stdinPipe = wait == onStandardInput;
    TerminalSession s(o);
    FifoWriter fifo(s, path("LISTE"));
    enterNames(s, wait == onStandardInput ? "" : "LISTE", "AUS.BLK");
    if (wait == toRead) {
      ASSERT_TRUE(fifo.open());
    }
    ASSERT_TRUE(s.waitForCursor(1, 3));
    ASSERT_TRUE(s.waitForPolling());  // in the wait: the names are read by then
    end(s, GetParam());
    expectEnded(s, GetParam());
  }
}

// An output FIFO: creating it waits for a reader, and writing waits for a
// reader that takes nothing while the report is longer than the pipe holds.
TEST_P(BlockmapEnding, EndsAWaitOnAnOutputFifo) {
  write("LISTE", manyBlocks(5000));
  for (bool readerThere : {false, true}) {
    SCOPED_TRACE(readerThere ? "waiting to write" : "waiting to create");
    TerminalSession s(options());
    mkfifo(path("AUS").c_str(), 0600);
    const int reader = readerThere ? ::open(path("AUS").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    enterNames(s, "LISTE", "AUS");
    if (readerThere) {
      ASSERT_TRUE(s.waitForText(" Block "));
    } else {
      ASSERT_TRUE(s.waitForCursor(1, 3));
    }
    ASSERT_TRUE(s.waitForPolling());  // in the wait: the names are read by then
    ASSERT_EQ(s.status().kind, ExitStatus::Kind::running);
    end(s, GetParam());
    expectEnded(s, GetParam());
    if (reader >= 0) ::close(reader);
    std::filesystem::remove(path("AUS"));
  }
}

// A listing whose line never ends keeps the scan reading; it must stay
// breakable all the same.
TEST_P(BlockmapEnding, EndsAScanThatNeverEnds) {
  TerminalSession s(options());
  enterNames(s, "/dev/zero", "AUS.BLK");
  ASSERT_TRUE(s.waitForCursor(1, 3));
  ASSERT_TRUE(s.waitForOpenFile("/dev/zero"));  // the scan under way
  end(s, GetParam());
  expectEnded(s, GetParam());
  EXPECT_EQ(read("AUS.BLK"), "File /dev/zero\r\n\r\n") << "the header was handed over whole";
}

// Stopped in the middle of a long report: the file holds the report up to
// a line end, also beyond the first buffers written.
TEST_P(BlockmapEnding, KeepsWholeLinesOfALongReport) {
  TerminalSession s(options());
  FifoWriter fifo(s, path("LISTE"));
  enterNames(s, "LISTE", "AUS.BLK");
  ASSERT_TRUE(fifo.open());
  fifo.writeEndlessly(":01\r\nb3 x\r\n");
  ASSERT_TRUE(s.waitFor(
      [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(path("AUS.BLK"), error);
        return !error && size > 200 * 1024;
      },
      "200 KB of report in the file", Milliseconds(20000)));
  end(s, GetParam());
  expectEnded(s, GetParam());
  fifo.close();

  const std::string written = read("AUS.BLK");
  std::string expected = "File LISTE\r\n\r\n Block 01    3 Zeichen\r\n";
  while (expected.size() < written.size())
    expected += "\r\n !!!! Block 1 doppelt belegt !!!!\r\n\r\n Block 01    3 Zeichen\r\n";
  EXPECT_EQ(expected.compare(0, written.size(), written), 0) << "the file is no part of the report";
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n') << "a line was cut at " << written.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Endings, BlockmapEnding, ::testing::ValuesIn(endings), endingName);

class BlockmapSignal : public BlockmapFixture, public ::testing::WithParamInterface<Ending> {};

// The report stands whole on the screen and the program waits for the key:
// a window closed now loses nothing of the file.
TEST_P(BlockmapSignal, AtTheClosingWaitKeepsTheWholeReport) {
  write("ACHSE1.TXT", workedListing);
  TerminalSession s(options());
  enterNames(s, "ACHSE1.TXT", "ACHSE1.BLK");
  ASSERT_TRUE(s.waitForTextAt(1, 23, " 59 60 61 62 63"));
  const std::string report = reportFile("ACHSE1.TXT", workedReport, false);
  // The file is written out right after the screen's last row, before the
  // wait: on a slow machine (an emulator) that takes a moment.
  ASSERT_TRUE(s.waitFor([&] { return read("ACHSE1.BLK") == report; }, "the whole report in the file before the wait",
                        Milliseconds(5000)));
  end(s, GetParam());
  expectEnded(s, GetParam());
  EXPECT_EQ(read("ACHSE1.BLK"), report);
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockmapSignal, ::testing::ValuesIn(endings + 1, endings + 4), endingName);

// Without a terminal the signals end a wait for a key on standard input.
TEST_P(BlockmapSignal, WithoutTerminalEndTheWaitForTheNames) {
  SessionOptions o = options();
  o.terminal = false;
  TerminalSession s(o);
  s.writeStdin("ACHSE1");
  // The name typed is read, and echoed, before the signal: a program under
  // an emulator takes a while to start.
  ASSERT_TRUE(s.waitFor([&] { return s.stdinUnread() == 0; }, "the typed name read"));
  ASSERT_TRUE(s.waitForPolling());  // for the rest of the name
  s.signal(GetParam().signalNumber);
  EXPECT_TRUE(s.exitsWith(GetParam().exitCode, endBound));
  EXPECT_EQ(s.stdoutText(), "Filenamen angeben: ACHSE1\n");
}

using BlockmapLimits = BlockmapFixture;

// From a script the break key ends a wait as anywhere, with its "^C" on
// standard error: standard output holds the report's lines, those before
// the break, and nothing else.
TEST_F(BlockmapLimits, ScriptRunBreakGoesToStandardError) {
  SessionOptions o = options();
  o.arguments = {""};  // the listing on standard input, which waits for more
  o.terminal = false;
  TerminalSession s(o);
  // Block 01 is complete once block 02 begins; block 02 waits for more.
  s.writeStdin(":01\r\nb3 x\r\n:02\r\nb3 x\r\n");
  ASSERT_TRUE(s.waitFor([&] { return s.stdinUnread() == 0; }, "the listing read"));
  ASSERT_TRUE(s.waitForPolling());  // for the rest of block 02
  s.signal(SIGINT);
  EXPECT_TRUE(s.exitsWith(255, endBound));
  EXPECT_EQ(s.stdoutText(), " Block 01    3 Zeichen\n");
  EXPECT_EQ(s.stderrText(), "^C\n");
}

// Under a file-size limit the write that reaches it fails (the signal it
// would raise is ignored): the failure report for a full disk, and the file
// ends at a whole line below the limit.
TEST_F(BlockmapLimits, FileSizeLimitEndsWithErrorOneHundredOne) {
  write("LISTE", manyBlocks(300));
  std::string full;
  {
    TerminalSession s(options());
    enterNames(s, "LISTE", "AUS.BLK");
    ASSERT_TRUE(s.waitForText(" Gesamtes Programm 600 Zeilen"));
    s.type("x");
    ASSERT_TRUE(s.exitsWith(0));
    full = read("AUS.BLK");
    ASSERT_GT(full.size(), 4096u);
  }
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "in a terminal" : "without a terminal");
    std::filesystem::remove(path("AUS.BLK"));
    SessionOptions o = options();
    o.program = "/bin/sh";
    o.arguments = {"-c", "ulimit -f 4 && exec \"$0\"", BLOCKMAP_PATH};  // 2048 bytes, in blocks of 512
    o.terminal = terminal;
    TerminalSession s(o);
    if (terminal) {
      enterNames(s, "LISTE", "AUS.BLK");
    } else {
      s.writeStdin("LISTE\nAUS.BLK\n");
      s.closeStdin();
    }
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(101)) << status.describe() << "\n" << s.dump() << s.stdoutText();
    const std::string shown = terminal ? s.screenText() : s.stdoutText() + s.stderrText();
    EXPECT_NE(shown.find("Runtime error 101 at "), std::string::npos) << shown;
    if (terminal) {
      EXPECT_TRUE(s.modesRestored());
    }
    const std::string written = read("AUS.BLK");
    EXPECT_LE(written.size(), 2048u);
    EXPECT_EQ(full.compare(0, written.size(), written), 0);
    EXPECT_TRUE(written.empty() || written.back() == '\n') << "a line was cut at " << written.size() << " bytes";
  }
}

// A lone ":" in a listing with LF CR line ends is a header whose number
// text is a line feed: the block line holds it. The limit of 1024 bytes
// falls after it, before the line's own CR LF (the listing's name sets
// where): the file is cut back to the CR LF before the line.
TEST_F(BlockmapLimits, LineFeedInALineIsNoLineEndToCutBackTo) {
  std::string listing;
  for (int i = 1; i < 42; ++i) listing += ":" + std::to_string(i) + "\r\nab\r\n";
  listing += ":\n\r\nxy\r\n";
  write("LLLLLLLL.TXT", listing);
  TerminalSession whole(scriptOptions({"LLLLLLLL.TXT", "AUS.BLK"}));
  ASSERT_TRUE(whole.exitsWith(0));
  const std::string full = read("AUS.BLK");
  const std::size_t lineFeed = full.find(" Block  \n") + 8;
  const std::size_t lineEnd = full.find("\r\n", lineFeed);
  ASSERT_LT(lineFeed, 1024u);
  ASSERT_GT(lineEnd, 1024u);

  SessionOptions o = scriptOptions({"LLLLLLLL.TXT", "AUS.BLK"});
  o.program = "/bin/sh";
  o.arguments = shellArguments("ulimit -f 2 && exec \"$@\"", BLOCKMAP_PATH, o.arguments);  // blocks of 512
  TerminalSession s(o);
  EXPECT_TRUE(s.exitsWith(101)) << s.stderrText();
  EXPECT_EQ(read("AUS.BLK"), full.substr(0, full.rfind("\r\n", lineFeed) + 2));
}

// The report goes to a standard output whose reader has gone: the failure
// report reaches the user all the same, on the terminal or, without one, on
// standard error, and the exit code says what happened.
TEST_F(BlockmapLimits, StandardOutputGoneStillReports) {
  write("LISTE", manyBlocks(4000));  // more than a pipe holds
  {
    SCOPED_TRACE("in a terminal");
    SessionOptions o = options();
    o.program = "/bin/bash";
    o.arguments = {"-c", "\"$0\" | true; echo \"[status ${PIPESTATUS[0]}]\"", BLOCKMAP_PATH};
    TerminalSession s(o);
    enterNames(s, "LISTE", "");
    ASSERT_TRUE(s.waitForText("[status 101]")) << s.dump();
    EXPECT_TRUE(s.screenContains("Runtime error 101 at ")) << s.dump();
    EXPECT_TRUE(s.exitsWith(0));
    EXPECT_TRUE(s.modesRestored());
  }
  {
    SCOPED_TRACE("without a terminal");
    SessionOptions o = options();
    o.program = "/bin/bash";
    o.arguments = {"-c", "\"$0\" | head -c 1 >/dev/null; exit \"${PIPESTATUS[0]}\"", BLOCKMAP_PATH};
    o.terminal = false;
    TerminalSession s(o);
    s.writeStdin("LISTE\n\n");
    s.closeStdin();
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(101)) << status.describe();
    EXPECT_NE(s.stderrText().find("Runtime error 101 at "), std::string::npos) << s.stderrText();
  }
}

// A listing that never ends (a FIFO fed for ever, or none at all) and a
// standard output that takes nothing: the run ends at the first write that
// fails, from a script, at the prompts without a terminal, and in a
// terminal with the report file on standard output.
TEST_F(BlockmapLimits, FailedStandardOutputEndsAReportThatNeverEnds) {
  const struct {
    const char* name;
    bool terminal;
    std::vector<std::string> arguments;
  } runs[] = {
      {"from a script", false, {"LISTE"}},
      {"at the prompts without a terminal", false, {}},
      {"in a terminal", true, {}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    mkfifo(path("LISTE").c_str(), 0600);  // there before a script opens it
    SessionOptions o = options();
    o.arguments = run.arguments;
    o.terminal = run.terminal;
    o.stdoutFile = "/dev/full";
    TerminalSession s(o);
    FifoWriter fifo(s, path("LISTE"));
    if (run.terminal) {
      enterNames(s, "LISTE", "");
    } else {
      s.writeStdin("LISTE\n\n");
      s.closeStdin();
    }
    // In a terminal the report file is that device, written through at every
    // write: its header fails before the listing is read.
    if (!run.terminal) {
      ASSERT_TRUE(fifo.open());
      fifo.writeEndlessly(manyBlocks(64));
    }
    EXPECT_TRUE(s.exitsWith(101));
    const std::string shown = run.terminal ? s.screenText() : s.stderrText();
    EXPECT_NE(shown.find("Runtime error 101 at "), std::string::npos) << shown;
    fifo.close();
    std::filesystem::remove(path("LISTE"));
  }
}

// A name is used whole: one longer than 79 characters names its own file,
// not the file of its first 79; one that the system cannot take (more than
// 255 bytes once it is UTF-8) is path not found.
TEST_F(BlockmapLimits, NamesAreUsedWhole) {
  write("ACHSE1.TXT", workedListing);
  const std::string longName(100, 'N');
  write(longName.substr(0, 79), "kept");
  {
    TerminalSession s(options());
    enterNames(s, "ACHSE1.TXT", longName);
    ASSERT_TRUE(s.waitForText(" 59 60 61 62 63"));
    s.type("x");
    ASSERT_TRUE(s.exitsWith(0));
    EXPECT_EQ(read(longName), reportFile("ACHSE1.TXT", workedReport, false));
    EXPECT_EQ(read(longName.substr(0, 79)), "kept");
  }
  std::string boxes;  // box-drawing glyphs: one code page byte, three UTF-8 bytes each
  for (int i = 0; i < 100; ++i) boxes += "\xe2\x94\x80";
  for (bool listing : {true, false}) {
    SCOPED_TRACE(listing ? "listing" : "output file");
    TerminalSession s(options());
    enterNames(s, listing ? boxes : "ACHSE1.TXT", listing ? "AUS.BLK" : boxes);
    EXPECT_TRUE(s.exitsWith(3));
    EXPECT_TRUE(s.screenContains("Runtime error 003 at ")) << s.dump();
    EXPECT_FALSE(exists("AUS.BLK"));
  }
}

}  // namespace
}  // namespace e2e
