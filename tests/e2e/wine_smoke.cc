// Both tools as Windows programs under wine, in a pseudo-terminal that wine's
// console draws on: a ratix cycle with a take-over, and blockmap's report of
// the sample listing, byte for byte; with pipes, the CR LF line ends of every
// stream and the end on a reader gone; and the sample check that the zip's
// README.txt tells its users to make. Run by scripts/lane-windows.sh with
// RATIX_EXE and BLOCKMAP_EXE naming the programs and ZIP_DIR the unpacked
// zip; wine's own settings (WINEPREFIX, WINEDEBUG) come from the environment.
//
// wine's console delivers no event for Ctrl-Z and none with a code for Home
// and End as ESC [ 1 ~ / ESC [ 4 ~; the key mapping's unit tests cover them.
#include <gtest/gtest.h>

#include <termios.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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
  const size_t value = out.find("---------- = -3.000000,  F = 0.000000 %\r\n");
  EXPECT_NE(value, std::string::npos) << out;
  EXPECT_NE(out.find("RATIX-Ende", value), std::string::npos) << out;
}

// blockmap as started by o: the two names typed at its prompts, a key once
// the sample listing's report stands, and its normal end.
void reportAtThePrompts(const e2e::SessionOptions& o, const std::string& listing, const std::string& report) {
  TerminalSession s(o);
  ASSERT_TRUE(consoleTookTheTerminal(s));
  ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: "));
  s.type(listing);
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForTextAt(1, 2, "Ausgabefile angeben: "));
  s.type(report);
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForText(" 60 61 62"));
  s.press(Key::enter);
  EXPECT_TRUE(s.exitsWith(0));
}

TEST_F(UnderWine, BlockmapReportsTheSampleListing) {
  // Typed from the top of the source tree, as the sample report was made;
  // wine takes the scratch folder's path on its drive of the root.
  console::test_support::ScratchDir dir;
  e2e::SessionOptions o = underWine("BLOCKMAP_EXE");
  o.workingDirectory = SOURCE_DIR;
  ASSERT_NO_FATAL_FAILURE(reportAtThePrompts(o, "examples/hubtisch.txt", dir.file("hubtisch.blk")));

  std::ifstream sample(std::string(SOURCE_DIR) + "/examples/hubtisch.blk", std::ios::binary);
  ASSERT_TRUE(sample) << "no examples/hubtisch.blk";
  EXPECT_EQ(dir.read("hubtisch.blk"), std::string(std::istreambuf_iterator<char>(sample), {}));
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every line feed with a carriage return before it, and no other carriage
// return: the text is lines that end with CR LF.
::testing::AssertionResult linesEndWithCrLf(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const bool bad = (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ||
                     (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    if (bad) return ::testing::AssertionFailure() << "a line end at byte " << i << ": " << e2e::escapeBytes(text);
  }
  if (text.empty() || text.back() != '\n') return ::testing::AssertionFailure() << "no whole line: " << text;
  return ::testing::AssertionSuccess();
}

// Whatever a tool writes as lines, on either stream, ends them with CR LF on
// Windows: the script lines, the report, the screen as plain lines, the
// refusals and the failure lines, and the help.
TEST_F(UnderWine, EveryTextLineEndsWithCrLf) {
  enum Stream { out, err };
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* input;  // with no arguments, the keys
    int code;
    Stream stream;
  } runs[] = {
      {"RATIX_EXE", {"3", "0", "7", "0"}, "", 0, out},
      {"RATIX_EXE", {"--help"}, "", 0, out},
      {"RATIX_EXE", {"-V"}, "", 0, out},
      {"RATIX_EXE", {"1", "1", "7", "0"}, "", 2, err},
      {"RATIX_EXE", {"--bunt"}, "", 2, err},
      {"RATIX_EXE", {}, "1000\n400\n300\n500\n", 0, out},
      {"BLOCKMAP_EXE", {"examples/hubtisch.txt"}, "", 0, out},
      {"BLOCKMAP_EXE", {"FEHLT.TXT"}, "", 2, err},
      {"BLOCKMAP_EXE", {}, "examples/hubtisch.txt\n\n", 0, out},
  };
  for (const auto& run : runs) {
    e2e::SessionOptions o = underWine(run.program);
    for (const std::string& a : run.arguments) o.arguments.push_back(a);
    SCOPED_TRACE(o.arguments.back());
    o.workingDirectory = SOURCE_DIR;
    o.terminal = false;
    TerminalSession s(o);
    ASSERT_TRUE(s.started()) << s.startError();
    s.writeStdin(run.input);
    s.closeStdin();
    ASSERT_TRUE(s.exitsWith(run.code)) << e2e::escapeBytes(s.stderrText());
    EXPECT_TRUE(linesEndWithCrLf(run.stream == out ? s.stdoutText() : s.stderrText()));
    EXPECT_EQ(run.stream == out ? s.stderrText() : s.stdoutText(), "");
  }
}

// A reader of standard output that has gone before the tool writes: 101 and
// the two failure lines, as on Linux (wine reports it as no process at the
// pipe's other end, Windows as a pipe being closed).
TEST_F(UnderWine, AReaderGoneEndsWithCodeOneHundredOne) {
  const struct {
    const char* program;
    const char* tool;
    std::vector<std::string> arguments;
  } runs[] = {
      {"RATIX_EXE", "ratix", {"999", "0", "1000", "0"}},
      {"BLOCKMAP_EXE", "blockmap", {"examples/hubtisch.txt"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.tool);
    e2e::SessionOptions o = underWine(run.program);
    for (const std::string& a : run.arguments) o.arguments.push_back(a);
    o.workingDirectory = SOURCE_DIR;
    o.terminal = false;
    o.stdoutReaderGone = true;
    TerminalSession s(o);
    ASSERT_TRUE(s.started()) << s.startError();
    s.closeStdin();
    const e2e::ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(101)) << status.describe() << "\n" << s.stderrText();
    EXPECT_TRUE(std::regex_match(
        s.stderrText(), std::regex(std::string(run.tool) + ": Standardausgabe: nicht alles geschrieben \\([^)]*\\)\r\n"
                                                           "Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << e2e::escapeBytes(s.stderrText());
  }
}

// The zip's README.txt, word for word: in the unzipped folder, start
// blockmap from cmd, type examples\hubtisch.txt and bericht.blk, press a key
// once the report stands; then bericht.blk is examples\hubtisch.blk, byte
// for byte (what fc /b finds; wine's fc.exe compares nothing).
TEST_F(UnderWine, TheZipReadmeStepsGiveItsSampleReport) {
  const std::string zip = fromEnvironment("ZIP_DIR");
  if (zip.empty()) GTEST_SKIP() << "ZIP_DIR names no unpacked zip";
  const std::string readme = fileBytes(zip + "/README.txt");
  for (const char* step :
       {"type `examples\\hubtisch.txt` and `bericht.blk`", "fc /b bericht.blk examples\\hubtisch.blk"})
    ASSERT_NE(readme.find(step), std::string::npos) << "README.txt no longer says " << step;
  // A copy of the folder, so that the zip's own stays as unpacked.
  console::test_support::ScratchDir dir;
  const std::filesystem::path folder = dir.file("drivetools");
  std::filesystem::copy(zip, folder, std::filesystem::copy_options::recursive);

  e2e::SessionOptions o;
  o.program = "wine";
  o.arguments = {"cmd", "/c", "blockmap"};
  o.timeout = 30000ms;
  o.workingDirectory = folder.string();
  ASSERT_NO_FATAL_FAILURE(reportAtThePrompts(o, "examples\\hubtisch.txt", "bericht.blk"));

  const std::string report = fileBytes((folder / "bericht.blk").string());
  EXPECT_EQ(report.rfind("File examples\\hubtisch.txt\r\n", 0), 0u) << report.substr(0, 40);
  EXPECT_EQ(report, fileBytes((folder / "examples" / "hubtisch.blk").string()));
}

}  // namespace
