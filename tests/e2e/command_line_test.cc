// Both tools with arguments: the help, the version, a wrong argument, and
// ratix's plain run for scripts (blockmap's is in blockmap_test.cc), on the
// standard streams and never on the terminal; the plain run's lines against
// what the screens show.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::Key;
using e2e::TerminalSession;

struct Call {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string out;  // whole, or its first line for the help texts
  std::string err;
  int code;
};
void PrintTo(const Call& c, std::ostream* os) { *os << c.name; }

bool isHelp(const Call& c) {
  return c.arguments == std::vector<std::string>{"--help"} || c.arguments == std::vector<std::string>{"-h"};
}

const Call calls[] = {
    {"RatixHelp", RATIX_PATH, {"--help"}, "Aufruf: ratix\n", "", 0},
    {"RatixVersion", RATIX_PATH, {"--version"}, "ratix " TOOL_VERSION "\n", "", 0},
    {"RatixUnknownOption", RATIX_PATH, {"-v"}, "", "ratix: unbekannte Option -v\nHilfe: ratix --help\n", 2},
    {"RatixTwoReadings",
     RATIX_PATH,
     {"1", "2"},
     "",
     "ratix: vier Lagen erwartet (ZÄHLER1 ZÄHLER2 NENNER1 NENNER2), angegeben: 2\nHilfe: ratix --help\n",
     2},
    {"RatixReadings",
     RATIX_PATH,
     {"3", "0", "7", "0"},
     "3/7 = 0.428571\n2/5 = 0.400000,  F = -7.142857 %\n1/3 = 0.333333,  F = -27.142857 %\n",
     "",
     0},
    {"RatixEqualReadings",
     RATIX_PATH,
     {"500", "500", "1", "2"},
     "",
     "ratix: Zähler1 und Zähler2 sind gleich, ihre Differenz ist 0.\n",
     2},
    {"RatixShortHelp", RATIX_PATH, {"-h"}, "Aufruf: ratix\n", "", 0},
    {"RatixShortVersion", RATIX_PATH, {"-V"}, "ratix " TOOL_VERSION "\n", "", 0},
    {"RatixDoubleDash",
     RATIX_PATH,
     {"--", "-5", "3", "7", "0"},
     "-8/7 = -1.142857\n-7/6 = -1.166667,  F = -2.083333 %\n-6/5 = -1.200000,  F = -4.940476 %\n"
     "-5/4 = -1.250000,  F = -9.107143 %\n-4/3 = -1.333333,  F = -15.773810 %\n"
     "-3/2 = -1.500000,  F = -28.273810 %\n-2/1 = -2.000000,  F = -61.607143 %\n",
     "",
     0},
    // At a terminal the escape sequence would clear the screen.
    {"RatixControlBytesEscaped",
     RATIX_PATH,
     {"\x1b[2J\x1b[H", "1", "2", "3"},
     "",
     "ratix: Zähler1 ist keine ganze Zahl: \"\\x1b[2J\\x1b[H\"\n",
     2},
    {"BlockmapHelp", BLOCKMAP_PATH, {"--help"}, "Aufruf: blockmap\n", "", 0},
    {"BlockmapVersion", BLOCKMAP_PATH, {"--version"}, "blockmap " TOOL_VERSION "\n", "", 0},
    {"BlockmapWrongArgument",
     BLOCKMAP_PATH,
     {"--hilfe"},
     "",
     "blockmap: unbekannte Option --hilfe\nHilfe: blockmap --help\n",
     2},
    {"BlockmapThreeNames",
     BLOCKMAP_PATH,
     {"L.TXT", "B.BLK", "C"},
     "",
     "blockmap: höchstens LISTING und BERICHT, angegeben: 3 Argumente\nHilfe: blockmap --help\n",
     2},
    {"BlockmapEmptyReport",
     BLOCKMAP_PATH,
     {"L.TXT", ""},
     "",
     "blockmap: BERICHT \"\" ist kein Name (der Bericht steht auf der Standardausgabe)\nHilfe: blockmap --help\n",
     2},
    {"BlockmapShortHelp", BLOCKMAP_PATH, {"-h"}, "Aufruf: blockmap\n", "", 0},
    {"BlockmapShortVersion", BLOCKMAP_PATH, {"-V"}, "blockmap " TOOL_VERSION "\n", "", 0},
    {"BlockmapControlBytesEscaped",
     BLOCKMAP_PATH,
     {"-\x1b[?1049h"},
     "",
     "blockmap: unbekannte Option -\\x1b[?1049h\nHilfe: blockmap --help\n",
     2},
};

class WithArguments : public ::testing::TestWithParam<Call> {};

// Without a terminal each text is on its own stream.
TEST_P(WithArguments, UseTheStandardStreams) {
  const Call& c = GetParam();
  e2e::SessionOptions o;
  o.program = c.program;
  o.arguments = c.arguments;
  o.terminal = false;
  TerminalSession s(o);
  ASSERT_TRUE(s.started()) << s.startError();
  s.closeStdin();
  EXPECT_TRUE(s.exitsWith(c.code));
  if (isHelp(c)) {
    EXPECT_EQ(s.stdoutText().substr(0, c.out.size()), c.out);
    EXPECT_NE(s.stdoutText().find("Exit-Codes:"), std::string::npos);
  } else {
    EXPECT_EQ(s.stdoutText(), c.out);
  }
  EXPECT_EQ(s.stderrText(), c.err);
}

// At a terminal the same bytes arrive as they are: no sequence that would
// change a mode, colour or the cursor, and the modes stay as they were.
TEST_P(WithArguments, LeaveTheTerminalAlone) {
  const Call& c = GetParam();
  TerminalSession s(c.program, c.arguments);
  ASSERT_TRUE(s.started()) << s.startError();
  EXPECT_TRUE(s.exitsWith(c.code));
  const std::string& sent = s.output();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos) << e2e::escapeBytes(sent);
  EXPECT_TRUE(s.modesRestored());
  std::string expected = isHelp(c) ? c.out : c.out + c.err;
  std::string lines;  // as the terminal's line discipline sends them
  for (char ch : expected) lines += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(sent.substr(0, isHelp(c) ? lines.size() : std::string::npos), lines);
  if (!isHelp(c)) {
    const int count = static_cast<int>(std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_EQ(s.cursor(), (e2e::Position{1, count + 1}));
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, WithArguments, ::testing::ValuesIn(calls),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader of standard output that has gone ends either tool alike: a
// failed write, never SIGPIPE; one line that names standard output, the
// failure report's line, and 101.
TEST(WithArgumentsAndNoReader, EndsWithCodeOneHundredOne) {
  const struct {
    const char* program;
    const char* tool;
    std::vector<std::string> arguments;
  } runs[] = {
      {RATIX_PATH, "ratix", {"999", "0", "1000", "0"}},
      {RATIX_PATH, "ratix", {"--help"}},
      {BLOCKMAP_PATH, "blockmap", {"examples/hubtisch.txt"}},
      {BLOCKMAP_PATH, "blockmap", {"-V"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(run.tool) + " " + run.arguments[0]);
    e2e::SessionOptions o;
    o.program = run.program;
    o.arguments = run.arguments;
    o.workingDirectory = SOURCE_DIR;
    o.terminal = false;
    o.stdoutReaderGone = true;
    TerminalSession s(o);
    ASSERT_TRUE(s.started()) << s.startError();
    s.closeStdin();
    const e2e::ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(101)) << status.describe();
    EXPECT_TRUE(std::regex_match(
        s.stderrText(), std::regex(std::string(run.tool) + ": Standardausgabe: nicht alles geschrieben \\([^)]*\\)\n"
                                                           "Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << s.stderrText();
  }
}

// A long chain (near 10^8 steps) ends at the first write that standard
// output does not take, not after the whole chain: a full disk, and a
// reader that goes after the first lines while the caller ignores SIGPIPE.
// The whole chain takes a minute of processor time; the bound is on the
// processor time of the run (bash, ratix, head), which a loaded machine
// stretches little, unlike the time on the clock.
// User and system time of the children that have ended, theirs included.
std::chrono::microseconds childrensProcessorTime() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto of = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return of(usage.ru_utime) + of(usage.ru_stime);
}

TEST(RatixScriptRun, EndsAtTheFirstFailedWrite) {
  const struct {
    const char* name;
    const char* script;      // of bash, "$@" the run
    const char* stdoutFile;  // empty: a pipe
  } runs[] = {
      {"a full disk", "exec \"$@\"", "/dev/full"},
      {"the reader gone, SIGPIPE ignored", "trap '' PIPE; \"$@\" | head -n 2 >/dev/null; exit \"${PIPESTATUS[0]}\"",
       ""},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    e2e::SessionOptions o;
    o.program = "/bin/bash";
    o.arguments = e2e::shellArguments(run.script, RATIX_PATH, {"99999999", "0", "100000000", "0"});
    o.stdoutFile = run.stdoutFile;
    o.terminal = false;
    const std::chrono::microseconds before = childrensProcessorTime();
    TerminalSession s(o);
    ASSERT_TRUE(s.started()) << s.startError();
    s.closeStdin();
    const e2e::ExitStatus status = s.waitForExit(e2e::Milliseconds(30000));
    ASSERT_NE(status.kind, e2e::ExitStatus::Kind::running) << "still running after 30 s";
    EXPECT_LT(childrensProcessorTime() - before, std::chrono::seconds(3));
    EXPECT_TRUE(status.exitedWith(101)) << status.describe();
    EXPECT_TRUE(
        std::regex_match(s.stderrText(), std::regex("ratix: Standardausgabe: nicht alles geschrieben \\([^)]*\\)\n"
                                                    "Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << s.stderrText();
  }
}

// --- The plain run against the screens ----------------------------------------

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// "n/d = rest" taken apart.
struct Figures {
  std::string numerator, denominator, rest;
};
Figures figures(const std::string& line) {
  const std::size_t slash = line.find('/'), equals = line.find(" = ");
  return {line.substr(0, slash), line.substr(slash + 1, equals - slash - 1), line.substr(equals)};
}

// A term right-aligned in 8 columns from column 25, or longer.
std::string field(const std::string& term) { return std::string(term.size() < 8 ? 8 - term.size() : 0, ' ') + term; }

bool showsPanel(const TerminalSession& s, const Figures& f) {
  return s.text(25, 14, static_cast<int>(field(f.numerator).size())) == field(f.numerator) &&
         s.text(25, 16, static_cast<int>(field(f.denominator).size())) == field(f.denominator) &&
         s.text(35, 15, static_cast<int>(f.rest.size()) + 1) == f.rest + " " && s.cursor() == e2e::Position{80, 20};
}

// The adopted entry screen for the fraction taken over, with the panel of
// the search on it.
bool showsTakeOver(const TerminalSession& s, const Figures& measured, const Figures& adopted, const Figures& result) {
  auto shows = [&](int row, const std::string& term) {
    return s.text(25, row, static_cast<int>(field(term).size())) == field(term);
  };
  return s.text(1, 10, 5) == "Dif.-" && shows(10, adopted.numerator) && shows(12, adopted.denominator) &&
         shows(4, measured.numerator) && shows(6, measured.denominator) && showsPanel(s, result);
}

struct Readings {
  const char* name;
  std::vector<std::string> readings;
};
void PrintTo(const Readings& r, std::ostream* os) { *os << r.name; }

class PlainRun : public ::testing::TestWithParam<Readings> {};

// The plain run's lines are what the entry screen and the panels show when
// every result is taken over with F1; one F1 more shows the last fraction
// again.
TEST_P(PlainRun, MatchesTheInteractiveTool) {
  const std::vector<std::string>& readings = GetParam().readings;
  e2e::SessionOptions plain;
  plain.program = RATIX_PATH;
  plain.arguments = readings;
  plain.terminal = false;
  TerminalSession p(plain);
  ASSERT_TRUE(p.exitsWith(0)) << p.stderrText();
  const std::vector<std::string> lines = splitLines(p.stdoutText());
  ASSERT_GE(lines.size(), 2u) << p.stdoutText();
  std::vector<Figures> f;
  for (const std::string& line : lines) f.push_back(figures(line));

  TerminalSession s(RATIX_PATH);
  const int fieldColumns[] = {25, 65, 25, 65};
  for (std::size_t i = 0; i < 4; ++i) {
    const int row = i < 2 ? 10 : 12;
    ASSERT_TRUE(s.waitForCursor(fieldColumns[i], row));
    s.type(readings[i]);
    s.press(Key::enter);
  }
  ASSERT_TRUE(s.waitForTextAt(35, 11, f[0].rest));
  ASSERT_TRUE(s.waitFor([&] { return showsPanel(s, f[1]); }, "the first panel: " + lines[1]));

  for (std::size_t step = 2; step <= f.size(); ++step) {
    if (step < f.size()) {
      EXPECT_NE(lines[step].substr(0, lines[step].find(" = ")), lines[step - 1].substr(0, lines[step - 1].find(" = ")))
          << "a take-over that changes nothing is no line";
    }
    const Figures& result = f[step < f.size() ? step : step - 1];
    s.press(Key::f1);
    ASSERT_TRUE(
        s.waitFor([&] { return showsTakeOver(s, f[0], f[step - 1], result); }, "the take-over of " + lines[step - 1]));
  }
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForCursor(25, 10));
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForCursor(65, 10));
  s.press(Key::enter);
  EXPECT_TRUE(s.exitsWith(0));
}

INSTANTIATE_TEST_SUITE_P(Readings, PlainRun,
                         ::testing::Values(Readings{"OppositeSigns", {"1000", "400", "300", "500"}},
                                           Readings{"Chain", {"3", "0", "7", "0"}},
                                           Readings{"BothNegative", {"0", "3", "0", "7"}},
                                           Readings{"Exchanged", {"7", "0", "3", "0"}},
                                           Readings{"LongChain", {"113", "0", "355", "0"}},
                                           Readings{"SameValueOtherTerms", {"18", "0", "30", "0"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
