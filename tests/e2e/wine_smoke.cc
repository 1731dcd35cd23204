// Both tools as Windows programs under wine, in a pseudo-terminal that wine's
// console draws on: a ratix cycle with a take-over, and blockmap's report of
// the sample listing, byte for byte. Run by scripts/lane-windows.sh with
// RATIX_EXE and BLOCKMAP_EXE naming the programs; wine's own settings
// (WINEPREFIX, WINEDEBUG) come from the environment.
//
// wine's console delivers no event for Ctrl-Z and none with a code for Home
// and End as ESC [ 1 ~ / ESC [ 4 ~; the key mapping's unit tests cover them.
#include <gtest/gtest.h>

#include <termios.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/scratch_dir.h"

namespace {

using e2e::Key;
using e2e::TerminalSession;
using namespace std::chrono_literals;

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

e2e::SessionOptions underWine(const char* variable) {
  e2e::SessionOptions o;
  o.program = "wine";
  o.arguments = {fromEnvironment(variable)};
  o.timeout = 30000ms;  // wine starts its services at the first run
  return o;
}

// wine's console draws its first frame before it puts the terminal in raw
// mode: keys typed before that are echoed and cooked by the terminal.
// No output tells when: the modes are looked at every 50 ms.
::testing::AssertionResult consoleTookTheTerminal(TerminalSession& s) {
  auto raw = [&] { return (s.terminalModes().c_lflag & (ECHO | ICANON)) == 0; };
  for (int i = 0; i < 600 && !raw(); ++i) (void)s.waitFor(raw, "raw mode", 50ms);
  if (raw()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wine's console left the terminal in its modes\n" << s.dump();
}

class UnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fromEnvironment("RATIX_EXE").empty() || fromEnvironment("BLOCKMAP_EXE").empty())
      GTEST_SKIP() << "RATIX_EXE and BLOCKMAP_EXE name no Windows programs";
  }
};

const std::string zaehler1 = e2e::fromCp437("Z\x84hler1 (Integer) : ");
const std::string difZaehler = e2e::fromCp437("Dif.-Z\x84hler (Integer) : ");

void enterReadings(TerminalSession& s, const std::vector<std::string>& readings) {
  const struct { int column, row; } fields[] = {{5, 10}, {45, 10}, {5, 12}, {45, 12}};
  for (size_t i = 0; i < readings.size(); ++i) {
    ASSERT_TRUE(s.waitForTextAt(fields[i].column + 20, fields[i].row, " ")) << "field " << i;
    ASSERT_TRUE(s.waitForCursor(fields[i].column + 20, fields[i].row));
    s.type(readings[i]);
    s.press(Key::enter);
  }
}

TEST_F(UnderWine, RatixCycleWithATakeOver) {
  TerminalSession s(underWine("RATIX_EXE"));
  ASSERT_TRUE(consoleTookTheTerminal(s));
  ASSERT_TRUE(s.waitForTextAt(5, 10, zaehler1));
  enterReadings(s, {"3", "0", "7", "0"});
  // The panel stands in full once ratix waits for the key, not row by row.
  ASSERT_TRUE(s.waitForTextAt(35, 15, " = 0.400000,  F = -7.142857 %"));
  EXPECT_TRUE(s.waitForTextAt(25, 14, "       2  "));
  EXPECT_TRUE(s.waitForTextAt(25, 16, "       5  "));

  // F1 takes 2/5 over: the next cycle starts from it.
  s.press(Key::f1);
  ASSERT_TRUE(s.waitForTextAt(1, 10, difZaehler));
  ASSERT_TRUE(s.waitForTextAt(35, 15, " = 0.333333,  F = -27.142857 %"));
  EXPECT_TRUE(s.waitForTextAt(25, 10, "       2"));

  // Enter drops it; an empty Zähler2 ends the tool.
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForTextAt(5, 10, zaehler1));
  enterReadings(s, {"5", ""});
  ASSERT_TRUE(s.waitForTextAt(1, 11, "RATIX-Ende"));
  EXPECT_TRUE(s.exitsWith(0));
}

// wine's console hands Ctrl-C to the control handler, as Windows does.
TEST_F(UnderWine, CtrlCEndsRatixWith255) {
  TerminalSession s(underWine("RATIX_EXE"));
  ASSERT_TRUE(consoleTookTheTerminal(s));
  ASSERT_TRUE(s.waitForTextAt(5, 10, zaehler1));
  s.type("12");
  ASSERT_TRUE(s.waitForTextAt(25, 10, "12"));
  s.pressCtrl('c');
  ASSERT_TRUE(s.waitForTextAt(27, 10, "^C"));
  EXPECT_TRUE(s.exitsWith(255));
}

// Without a console (pipes only) keys come from standard input, every key
// after its end is Enter, and the screen goes out as plain lines.
TEST_F(UnderWine, RatixWithoutAConsoleEndsAtTheEndOfInput) {
  e2e::SessionOptions o = underWine("RATIX_EXE");
  o.terminal = false;
  TerminalSession s(o);
  ASSERT_TRUE(s.started()) << s.startError();
  s.writeStdin("1000\n400\n300\n500\n");
  s.closeStdin();
  ASSERT_TRUE(s.exitsWith(0)) << e2e::escapeBytes(s.stdoutText());
  const std::string& out = s.stdoutText();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "terminal sequences in plain lines";
  const size_t value = out.find("---------- = -3.000000,  F = 0.000000 %\n");
  EXPECT_NE(value, std::string::npos) << out;
  EXPECT_NE(out.find("RATIX-Ende", value), std::string::npos) << out;
}

TEST_F(UnderWine, BlockmapReportsTheSampleListing) {
  // Typed from the top of the source tree, as the sample report was made;
  // wine takes the scratch folder's path on its drive of the root.
  console::test_support::ScratchDir dir;
  e2e::SessionOptions o = underWine("BLOCKMAP_EXE");
  o.workingDirectory = SOURCE_DIR;
  TerminalSession s(o);
  ASSERT_TRUE(consoleTookTheTerminal(s));
  ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: "));
  s.type("examples/hubtisch.txt");
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForTextAt(1, 2, "Ausgabefile angeben: "));
  s.type(dir.file("hubtisch.blk"));
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForText(" 60 61 62"));
  s.press(Key::enter);
  EXPECT_TRUE(s.exitsWith(0));

  std::ifstream sample(std::string(SOURCE_DIR) + "/examples/hubtisch.blk", std::ios::binary);
  ASSERT_TRUE(sample) << "no examples/hubtisch.blk";
  EXPECT_EQ(dir.read("hubtisch.blk"), std::string(std::istreambuf_iterator<char>(sample), {}));
}

}  // namespace
