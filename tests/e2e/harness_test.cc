// The harness itself, against the shell and small standard tools.
#include "tests/e2e/harness.h"

#include <gtest/gtest-spi.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// Runs small shell scripts and standard tools in a TerminalSession and checks what it reports:
// colours, cells, keys, query answers, exit status, failure texts and start options. The later
// tests drive the console layer through the probe program. In the usual path shell() or probe()
// builds the options, the session starts the program, and a wait for something it shows comes
// before the keys; exitsWith() then ends the run, and screen, pipe or modes are compared. That
// wait matters, since keys sent before a script has set raw mode would pass through the cooked
// modes. No test uses a session of another.
SessionOptions shell(const std::string& script) {
  SessionOptions o;
  o.program = "/bin/sh";
  o.arguments = {"-c", script};
  return o;
}

// od puts blanks between the bytes and breaks its line after 16 of them; without both, a dump
// compares as one unbroken string.
std::string withoutBlanks(std::string s) {
  std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
  return s;
}

// The script writes one X per case along row 1, so case i is read back at column i + 1. More than
// 80 cases would wrap onto row 2 and break that.
TEST(TerminalSessionTest, MapsTerminalColoursToThePcPalette) {
  struct Case {
    const char* sgr;
    int foreground;
    int background;
    bool blink;
  };
  // SGR counts red as 1 and blue as 4, the PC palette the other way round, so bits 0 and 2 change
  // places: 33 is 3 (011) and becomes 6 (110), 46 is 6 and becomes 3. The bright colours keep
  // their 8: 91 is 8 + 1 and becomes 8 + 4 = 12. Indexed colours 0-15 follow the same rule (11
  // becomes 14), and an RGB value counts only when it is exactly a palette colour.
  const std::vector<Case> cases = {
      {"0", terminalDefault, terminalDefault, false},
      {"31", 4, terminalDefault, false},
      {"34;41", 1, 4, false},
      {"33;46", 6, 3, false},
      {"91;104", 12, 9, false},
      {"97;40", 15, 0, false},
      {"38;5;11;48;5;6", 14, 3, false},
      {"38;2;170;85;0;48;2;85;85;255", 6, 9, false},
      {"38;2;1;2;3;48;5;200", otherColour, otherColour, false},
      {"35;5", 5, terminalDefault, true},
      {"32;39;42;49", terminalDefault, terminalDefault, false},
  };
  std::string script = "printf '";
  // The leading 0 resets the attributes, so that no case inherits the colours or the blinking of
  // the one before it. The escape stays octal text here; printf turns it into the ESC byte.
  for (const Case& c : cases) script += "\\033[0;" + std::string(c.sgr) + "mX";
  script += "'";
  TerminalSession s(shell(script));
  ASSERT_TRUE(s.exitsWith(0));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CellInfo cell = s.cell(static_cast<int>(i) + 1, 1);
    SCOPED_TRACE(cases[i].sgr);
    EXPECT_EQ(cell.text, "X");
    EXPECT_EQ(cell.foreground, cases[i].foreground);
    EXPECT_EQ(cell.background, cases[i].background);
    EXPECT_EQ(cell.blink, cases[i].blink);
  }
}

TEST(TerminalSessionTest, ReadsRowsCursorAndBells) {
  // The octal bytes are an a-umlaut (two bytes) and a euro sign (three), so a mix-up of bytes and
  // cells would show. The final read keeps the program alive until Enter, for the echo to be
  // tested.
  TerminalSession s(shell("printf '\\033[3;5H\\303\\244\\342\\202\\254x\\a\\a\\033[25;80HZ'; read line"));
  ASSERT_TRUE(s.waitForTextAt(80, 25, "Z"));
  // Four blanks, three characters and 73 blanks make the 80 cells, though the string is 83 bytes
  // long.
  EXPECT_EQ(s.row(3), "    \xc3\xa4\xe2\x82\xacx" + std::string(73, ' '));
  EXPECT_EQ(s.text(5, 3, 3), "\xc3\xa4\xe2\x82\xacx");
  // A character written in column 80 leaves the cursor there; the wrap comes only with the next
  // character.
  EXPECT_EQ(s.cursor(), (Position{80, 25}));
  EXPECT_EQ(s.bellCount(), 2);
  EXPECT_TRUE(s.screenContains("x"));
  EXPECT_FALSE(s.screenContains("x    Z"));  // no match across rows
  EXPECT_EQ(s.cell(1, 1).text, " ");
  std::size_t mark = s.output().size();
  s.type("done");
  EXPECT_TRUE(s.waitForOutput("done", mark));  // the echo
  s.press(Key::enter);
  EXPECT_TRUE(s.exitsWith(0));
  EXPECT_NE(s.output().find("\x1b[3;5H"), std::string::npos);
  // The sequence was written before the mark, so it must not be found. As the program has ended,
  // the wait fails without using up its timeout.
  EXPECT_FALSE(s.waitForOutput("\x1b[3;5H", mark));
}

// The bytes each key sends, as a raw-mode reader receives them.
TEST(TerminalSessionTest, SendsKeysAsXtermDoes) {
  struct Case {
    const char* name;
    std::function<void(TerminalSession&)> press;
    const char* hex;
  };
  const std::vector<Case> cases = {
      {"Enter", [](TerminalSession& s) { s.press(Key::enter); }, "0d"},
      {"Backspace", [](TerminalSession& s) { s.press(Key::backspace); }, "7f"},
      {"Tab", [](TerminalSession& s) { s.press(Key::tab); }, "09"},
      {"Esc", [](TerminalSession& s) { s.press(Key::esc); }, "1b"},
      {"F1", [](TerminalSession& s) { s.press(Key::f1); }, "1b4f50"},
      {"F4", [](TerminalSession& s) { s.press(functionKey(4)); }, "1b4f53"},
      {"F5", [](TerminalSession& s) { s.press(Key::f5); }, "1b5b31357e"},
      {"F12", [](TerminalSession& s) { s.press(Key::f12); }, "1b5b32347e"},
      {"Up", [](TerminalSession& s) { s.press(Key::up); }, "1b5b41"},
      {"Left", [](TerminalSession& s) { s.press(Key::left); }, "1b5b44"},
      {"Home", [](TerminalSession& s) { s.press(Key::home); }, "1b5b48"},
      {"End", [](TerminalSession& s) { s.press(Key::end); }, "1b5b46"},
      {"PgUp", [](TerminalSession& s) { s.press(Key::pageUp); }, "1b5b357e"},
      {"PgDn", [](TerminalSession& s) { s.press(Key::pageDown); }, "1b5b367e"},
      {"Insert", [](TerminalSession& s) { s.press(Key::insert); }, "1b5b327e"},
      {"Delete", [](TerminalSession& s) { s.press(Key::del); }, "1b5b337e"},
      {"Ctrl-C", [](TerminalSession& s) { s.pressCtrl('c'); }, "03"},
      {"Ctrl-I", [](TerminalSession& s) { s.pressCtrl('I'); }, "09"},
      {"Alt-x", [](TerminalSession& s) { s.pressAlt('x'); }, "1b78"},
      {"text", [](TerminalSession& s) { s.type("a\xc3\xa4"); }, "61c3a4"},
  };
  // The codes of all cases in one string, two hex digits a byte: 110 digits here, so head below is
  // told to read 55 bytes. A new case needs only its row in the table.
  std::string expected;
  for (const Case& c : cases) expected += c.hex;
  // "ready" is printed after stty, so no key arrives while Ctrl-C would still be a signal or Enter
  // a line feed. It goes to /dev/tty because standard output is the pipe that carries the dump.
  // Without -v od would shorten repeated lines to an asterisk.
  SessionOptions o = shell("stty raw -echo; printf ready >/dev/tty; head -c " + std::to_string(expected.size() / 2) +
                           " | od -An -tx1 -v");
  o.stdoutPipe = true;
  TerminalSession s(o);
  ASSERT_TRUE(s.waitForText("ready"));
  for (const Case& c : cases) c.press(s);
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_EQ(withoutBlanks(s.stdoutText()), expected);
}

TEST(TerminalSessionTest, CursorKeysFollowTheApplicationMode) {
  // The sequence ESC [?1h switches on application cursor keys, in which the arrows send ESC O
  // instead of ESC [. Two keys of three bytes each give head its 6.
  SessionOptions o = shell("stty raw -echo; printf '\\033[?1hready' >/dev/tty; head -c 6 | od -An -tx1");
  o.stdoutPipe = true;
  TerminalSession s(o);
  ASSERT_TRUE(s.waitForText("ready"));
  s.press(Key::up);
  s.press(Key::right);
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_EQ(withoutBlanks(s.stdoutText()), "1b4f411b4f43");
}

// Programs that ask where the cursor is get the answer a terminal gives.
TEST(TerminalSessionTest, AnswersCursorPositionQueries) {
  // The answer names the row first, then the column, both 1-based: ESC [10;5R, seven bytes, which
  // od -c shows with the ESC as 033. The test sends nothing itself, so head can only end through
  // the emulator's answer.
  SessionOptions o = shell("stty raw -echo; printf '\\033[10;5H\\033[6n' >/dev/tty; head -c 7 | od -An -c");
  o.stdoutPipe = true;
  TerminalSession s(o);
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_EQ(withoutBlanks(s.stdoutText()), "033[10;5R");
}

// The answer goes back at once, as a terminal sends it, while the test is
// busy elsewhere: here it only watches for a file. A program waits for it
// a little only, and a late one would reach it as typed keys.
TEST(TerminalSessionTest, AnswersWithoutTheTestWaitingOnTheSession) {
  std::string dir = testing::TempDir() + "harness_XXXXXX";
  // mkdtemp writes the name it chose over the X's in place, so dir holds the real path from here
  // on.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  // A read gives up after 3 s without any byte: the file then holds less.
  SessionOptions o = shell(
      "stty raw -echo min 0 time 30; printf '\\033[3;7H\\033[6n' >/dev/tty; head -c 6 >reply.part; mv reply.part "
      "reply");
  o.workingDirectory = dir;
  TerminalSession s(o);
  // The script fills reply.part and renames it when head is done, so once this name exists the
  // file is complete and can be read at once.
  const std::string reply = dir + "/reply";
  // Only the file is watched, with no call on the session: a waitFor here would hide an answer
  // that goes out only while the test waits.
  const auto deadline = Clock::now() + o.timeout;
  while (!std::filesystem::exists(reply) && Clock::now() < deadline) std::this_thread::sleep_for(Milliseconds(10));
  std::ifstream in(reply, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(escapeBytes(got), "\\x1b[3;7R");
  EXPECT_TRUE(s.exitsWith(0));
  std::filesystem::remove_all(dir);
}

TEST(TerminalSessionTest, ReportsHowTheProgramEnded) {
  struct Case {
    const char* script;
    ExitStatus::Kind kind;
    int value;
  };
  // The value is read by kind: the exit code for a program that exited, the signal's number for
  // one that was killed. In the last script the shell signals itself.
  const Case cases[] = {
      {"exit 0", ExitStatus::Kind::exited, 0},
      {"exit 255", ExitStatus::Kind::exited, 255},
      {"kill -TERM $$", ExitStatus::Kind::signalled, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TerminalSession s(shell(c.script));
    ExitStatus status = s.waitForExit();
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(status.value, c.value);
  }
}

TEST(TerminalSessionTest, FailureShowsTheScreen) {
  // The text has no line end, so after the six letters of "second" the cursor stands at column 7
  // of row 2, as the message must say.
  TerminalSession s(shell("printf 'first line\\r\\nsecond'"));
  // The program ends by itself, so this wait fails as soon as nothing more can arrive, not at the
  // timeout.
  testing::AssertionResult r = s.waitForText("never shown");
  ASSERT_FALSE(r);
  std::string message = r.message();
  EXPECT_NE(message.find("ended (exit code 0)"), std::string::npos) << message;
  EXPECT_NE(message.find("  2 |second"), std::string::npos) << message;
  EXPECT_NE(message.find(" 25 |"), std::string::npos) << message;
  EXPECT_NE(message.find("cursor at column 7, row 2"), std::string::npos) << message;

  testing::AssertionResult code = s.exitsWith(3);
  ASSERT_FALSE(code);
  EXPECT_NE(std::string(code.message()).find("expected exit code 3, got exit code 0"), std::string::npos);
}

TEST(TerminalSessionTest, AStartThatFailsIsATestFailure) {
  // The macro wants exactly one non-fatal failure with the given text, the one the failed start
  // reports. A failing check inside the block would be a second one and fail the test.
  EXPECT_NONFATAL_FAILURE(
      {
        TerminalSession s("/nonexistent/program");
        EXPECT_FALSE(s.started());
        EXPECT_NE(s.startError().find("No such file"), std::string::npos);
        EXPECT_FALSE(s.waitForText("x", Milliseconds(5000)));  // returns at once
      },
      "cannot start /nonexistent/program");
}

TEST(TerminalSessionTest, PassesEnvironmentDirectoryAndFiles) {
  std::string dir = testing::TempDir() + "harness_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  {
    // The stream closes at the end of its block, which writes the line out before the program
    // opens the file.
    std::ofstream in(dir + "/in.txt");
    in << "from file\n";
  }
  // Each field shows one rule: TERM as the harness sets it, FOO added, HOME removed (its field
  // stays empty), COLUMNS removed (so "none"), and the line read from the file. The last test
  // prints "notty" because standard input is the file, even with a terminal there.
  SessionOptions o = shell("read a; echo \"$TERM/$FOO/${HOME+home}/${COLUMNS-none}/$a\"; pwd; test -t 0 || echo notty");
  o.environment = {"FOO=bar", "HOME"};
  o.workingDirectory = dir;
  o.stdinFile = "in.txt";
  o.stdoutFile = "out.txt";
  {
    TerminalSession s(o);
    ASSERT_TRUE(s.exitsWith(0));
  }
  std::ifstream out(dir + "/out.txt");
  std::string written((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "xterm-256color/bar//none/from file\n" + dir + "\nnotty\n");
  std::filesystem::remove_all(dir);
}

TEST(TerminalSessionTest, RunsWithoutAnyTerminal) {
  // Opening /dev/tty fails for a process without a controlling terminal. The parentheses are
  // needed: a failed redirection on the built-in ":" may end the shell, and so ends only the
  // subshell.
  SessionOptions o =
      shell("if (: </dev/tty) 2>/dev/null; then echo tty; else echo none; fi; read x; echo \"got $x\" >&2");
  o.terminal = false;
  TerminalSession s(o);
  ASSERT_TRUE(s.waitForStdout("none\n"));
  // The line ends in "\n" because no terminal is there to turn Enter's "\r" into one, and read
  // would go on waiting.
  s.type("abc\n");
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_EQ(s.stderrText(), "got abc\n");
}

TEST(TerminalSessionTest, TellsWhetherTheModesWereRestored) {
  {
    // stty -g prints the modes in a form that stty takes back, so this script changes them and
    // undoes the change; the next one leaves them changed.
    TerminalSession s(shell("saved=$(stty -g); stty raw -echo; stty \"$saved\""));
    ASSERT_TRUE(s.exitsWith(0));
    EXPECT_TRUE(s.modesRestored());
  }
  {
    TerminalSession s(shell("stty raw -echo"));
    ASSERT_TRUE(s.exitsWith(0));
    EXPECT_FALSE(s.modesRestored());
    EXPECT_FALSE(s.terminalModes().c_lflag & ECHO);
  }
}

TEST(TerminalSessionTest, ResizesTheTerminal) {
  SessionOptions o = shell("stty size; read x; stty size");
  o.columns = 100;
  o.rows = 30;
  TerminalSession s(o);
  // stty prints rows before columns, the reverse of resize() and of the options' order.
  ASSERT_TRUE(s.waitForTextAt(1, 1, "30 100"));
  s.resize(90, 20);
  s.press(Key::enter);
  ASSERT_TRUE(s.exitsWith(0));
  // The first size is on row 1 and the echoed Enter ends row 2, so the second size stands on row
  // 3.
  EXPECT_EQ(s.text(1, 3, 5), "20 90");
  EXPECT_EQ(s.row(20).size(), 90u);
}

// No SIGHUP reaches the program (it leads no session, and ignores the
// signal), and its terminal's hang-up ends its read.
TEST(TerminalSessionTest, HangsUpAProgramThatGetsNoSignal) {
  // When the terminal hangs up, read fails and the script exits with 7, a code that tells this end
  // from any other.
  SessionOptions o = shell("grep -E '^(Pid|NSsid|SigIgn):' /proc/$$/status; read x || exit 7");
  o.noHangUpSignal = true;
  TerminalSession s(o);
  ASSERT_TRUE(s.waitForText("SigIgn:"));
  const std::string shown = s.screenText();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(shown, m, std::regex("Pid:\\s*(\\d+)[^]*NSsid:\\s*(\\d+)[^]*SigIgn:\\s*([0-9a-f]+)")))
      << shown;
  // A session's number is the process id of its leader, so equal numbers would mean that the
  // program leads it.
  EXPECT_NE(m[1], m[2]) << "the program leads its session";
  // SigIgn is a hexadecimal mask in which signal n has bit n - 1; SIGHUP is 1 and so has the
  // lowest bit.
  EXPECT_EQ(std::stoull(m[3], nullptr, 16) & 1, 1u) << "SIGHUP not ignored";
  s.hangUp();
  EXPECT_TRUE(s.exitsWith(7));
}

TEST(TerminalSessionTest, LeavesStandardStreamsClosed) {
  // Only descriptor 1 is left, which is also where printf writes. The closing exit 0 is needed
  // because the loop's last test, for the closed 2, fails and would become the exit code.
  SessionOptions o = shell("for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && printf '%s ' $fd; done; exit 0");
  o.closedDescriptors = {0, 2};
  TerminalSession s(o);
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_EQ(s.text(1, 1, 3), "1  ");
}

TEST(TerminalSessionTest, KillsARunningProgramWhenDone) {
  pid_t pid;
  {
    TerminalSession s(shell("sleep 600"));
    ASSERT_TRUE(s.started());
    pid = s.pid();
  }
  // Signal 0 only asks whether the process exists. A killed but unreaped child would still count
  // as existing, so this checks the reaping as well.
  EXPECT_NE(kill(pid, 0), 0);  // reaped: the pid is gone
}

// --- The console layer end to end, through the probe program ----------------

SessionOptions probe(std::vector<std::string> script) {
  SessionOptions o;
  o.program = std::string(E2E_PROGRAM_DIR) + "/program_probe";
  o.arguments = std::move(script);
  return o;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ProbeTest, WritesInColoursAtThePositionAndEndsCleanly) {
  // Colour 30 is 16 + 14: the cells must show foreground 14 and blink, on background 1. "Probe"
  // fills columns 10 to 14, which leaves the cursor at 15, where the code of the key typed later
  // appears.
  TerminalSession s(probe({"at", "10", "5", "colour", "30", "1", "text", "Probe", "keys", "1", "exit", "7"}));
  ASSERT_TRUE(s.waitForTextAt(10, 5, "Probe"));
  ASSERT_TRUE(s.waitForCursor(15, 5));
  for (int column = 10; column < 15; ++column) {
    CellInfo cell = s.cell(column, 5);
    EXPECT_EQ(cell.foreground, 14) << column;
    EXPECT_EQ(cell.background, 1) << column;
    EXPECT_TRUE(cell.blink) << column;
  }
  s.type("x");
  ASSERT_TRUE(s.waitForTextAt(15, 5, "120 "));
  EXPECT_TRUE(s.exitsWith(7));
  EXPECT_EQ(s.text(10, 5, 9), "Probe120 ");
  EXPECT_TRUE(s.modesRestored());
  EXPECT_EQ(s.output().find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
}

TEST(ProbeTest, ReadsKeysWithPcCodes) {
  struct Case {
    std::function<void(TerminalSession&)> press;
    const char* codes;
  };
  // The key is captured by value, since the returned function is called after key() has returned.
  auto key = [](Key k) { return [k](TerminalSession& s) { s.press(k); }; };
  const std::vector<Case> cases = {
      {[](TerminalSession& s) { s.type("a"); }, "97"},
      {[](TerminalSession& s) { s.type("\xc3\xa4"); }, "132"},
      {key(Key::enter), "13"},
      {key(Key::backspace), "8"},
      {key(Key::tab), "9"},
      {key(Key::esc), "27"},
      {key(Key::f1), "0 59"},
      {key(Key::f10), "0 68"},
      {key(Key::f12), "0 134"},
      {key(Key::up), "0 72"},
      {key(Key::down), "0 80"},
      {key(Key::left), "0 75"},
      {key(Key::right), "0 77"},
      {key(Key::home), "0 71"},
      {key(Key::end), "0 79"},
      {key(Key::pageUp), "0 73"},
      {key(Key::pageDown), "0 81"},
      {key(Key::insert), "0 82"},
      {key(Key::del), "0 83"},
  };
  std::string expected;
  int count = 0;
  for (const Case& c : cases) {
    expected += std::string(c.codes) + " ";
    // The probe counts codes, not keys: a special key gives a 0 and then its own code, and so
    // counts twice. The six single and thirteen double cases make 32; a wrong sum would leave the
    // probe waiting or end it early.
    count += std::string_view(c.codes).find(' ') == std::string_view::npos ? 1 : 2;
  }
  TerminalSession s(probe({"at", "1", "3", "keys", std::to_string(count)}));
  ASSERT_TRUE(s.waitForCursor(1, 3));
  std::string shown;
  for (const Case& c : cases) {
    c.press(s);
    shown += std::string(c.codes) + " ";
    // Only the time before the next byte tells a lone Esc from the start of
    // a sequence: a program held up past the pause would read the Esc and
    // the key after it together, so the next key waits for the Esc's code.
    if (std::string_view(c.codes) == "27") {
      ASSERT_TRUE(s.waitFor([&] { return trimmed(s.row(3) + s.row(4)) == trimmed(shown); }, "the Esc read"));
    }
  }
  ASSERT_TRUE(s.exitsWith(0));
  // The codes with their blanks take 83 cells, so they run over from row 3 into row 4; the two
  // rows are joined before they are compared.
  EXPECT_EQ(trimmed(s.row(3) + s.row(4)), trimmed(expected));
}

TEST(ProbeTest, EditsALine) {
  TerminalSession s(probe({"at", "1", "3", "line", "line"}));
  ASSERT_TRUE(s.waitForCursor(1, 3));
  s.type("12a");
  s.press(Key::backspace);
  s.type("b");
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForTextAt(1, 4, "[12b]"));
  s.type("xyz");
  ASSERT_TRUE(s.waitForTextAt(1, 5, "xyz"));
  s.press(Key::esc);
  // The F1 only once the Esc has been read on its own (the line cleared).
  ASSERT_TRUE(s.waitForCursor(1, 5));
  s.press(Key::f1);
  s.type("ok");
  s.press(Key::enter);
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_EQ(trimmed(s.row(3)), "12b");
  EXPECT_EQ(trimmed(s.row(5)), "ok");
  EXPECT_EQ(trimmed(s.row(6)), "[ok]");
}

TEST(ProbeTest, CtrlCEndsWith255) {
  for (std::vector<std::string> reading : {std::vector<std::string>{"keys", "5"}, {"line"}}) {
    // Named before the insertion below, so that the trace shows the command under test and not
    // "at".
    SCOPED_TRACE(reading[0]);
    reading.insert(reading.begin(), {"at", "1", "3"});
    TerminalSession s(probe(reading));
    ASSERT_TRUE(s.waitForCursor(1, 3));
    s.type("ab");
    // The echo proves that the program is already reading in its own modes when Ctrl-C comes. With
    // "keys 5" it still waits for three more keys then.
    ASSERT_TRUE(s.waitFor([&] { return s.cursor().column > 1; }, "the echo"));
    s.pressCtrl('c');
    ASSERT_TRUE(s.exitsWith(255));
    EXPECT_NE(s.row(3).find("^C"), std::string::npos) << s.dump();
    EXPECT_TRUE(s.modesRestored());
  }
}

// Every signal that ends the program gives the terminal back: its modes and
// the default colours. SIGTERM, SIGHUP and SIGQUIT end it in its own flow,
// with 128 + their number; the others by their default action.
TEST(ProbeTest, EndingSignalsRestoreTheTerminal) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGSEGV}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TerminalSession s(probe({"at", "1", "3", "colour", "14", "1", "text", "X", "keys", "1"}));
    ASSERT_TRUE(s.waitForTextAt(1, 3, "X"));
    std::size_t mark = s.output().size();
    s.signal(signalNumber);
    ExitStatus status = s.waitForExit();
    // SIGTERM is 15, so that case must exit with 143; SIGUSR1 must show up as the signal that
    // killed the program.
    const bool inItsFlow = signalNumber == SIGTERM || signalNumber == SIGHUP || signalNumber == SIGQUIT;
    EXPECT_EQ(status.kind, inItsFlow ? ExitStatus::Kind::exited : ExitStatus::Kind::signalled);
    EXPECT_EQ(status.value, inItsFlow ? 128 + signalNumber : signalNumber);
    EXPECT_TRUE(s.modesRestored());
    // Searched only from the mark on, as a reset written while the program started would prove
    // nothing about its end.
    EXPECT_NE(s.outputSince(mark).find("\x1b[0m"), std::string::npos) << escapeBytes(s.outputSince(mark));
  }
}

// Here the program leads its own session, so a Ctrl-Z cannot stop it: it
// goes on in raw mode, keys arriving one by one as before.
TEST(ProbeTest, CtrlZThatCannotStopKeepsRawMode) {
  TerminalSession s(probe({"at", "1", "3", "keys", "2"}));
  ASSERT_TRUE(s.waitForCursor(1, 3));
  std::size_t mark = s.output().size();
  s.pressCtrl('z');
  ASSERT_TRUE(s.waitForOutput("\x1b[0m", mark));  // the terminal given back for the stop
  s.type("a");
  // The code appears without an Enter; in cooked mode the "a" would be held back until the line
  // ended.
  ASSERT_TRUE(s.waitForTextAt(1, 3, "97 "));
  s.type("b");
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_EQ(s.text(1, 3, 6), "97 98 ");
  EXPECT_TRUE(s.modesRestored());
}

// Keys typed before the program took the terminal went through its cooked
// modes (Enter became a line feed there); none of them is lost.
TEST(ProbeTest, KeysTypedAheadOfTheStartCount) {
  std::string probe;
  // The words are joined without quotes and split again by the shell, so none may contain a blank.
  for (const std::string& word : launchCommand(std::string(E2E_PROGRAM_DIR) + "/program_probe")) probe += word + " ";
  TerminalSession s(shell("read go; exec " + probe + "at 1 10 line line"));
  // All three lines go out at once: the shell's read takes "go", and the other two wait in the
  // terminal until the probe, put in the shell's place by exec, reads them.
  s.type("go\r12345678901234567890\rab\r");
  ASSERT_TRUE(s.exitsWith(0));
  EXPECT_TRUE(s.screenContains("[12345678901234567890]")) << s.dump();
  EXPECT_TRUE(s.screenContains("[ab]")) << s.dump();
}

// A lone Esc read together with the line before it still ends a wait for a key.
TEST(ProbeTest, EscHeldBackEndsAWaitForAKey) {
  TerminalSession s(probe({"at", "1", "3", "line", "wait", "text", "waited"}));
  ASSERT_TRUE(s.waitForCursor(1, 3));
  // Sent in one piece, because press() would keep the Esc apart from what is sent around it.
  s.sendBytes("ab\r\x1b");
  ASSERT_TRUE(s.waitForText("waited"));
  EXPECT_TRUE(s.exitsWith(0));
}

// On the screen at the cursor; to standard output when that is not the
// console; as a plain line when there is no terminal at all.
TEST(ProbeTest, ReportsARuntimeError) {
  // The code is padded to three digits; the address may differ between runs, so only its form of
  // four and four hex digits is checked.
  const std::string report = "Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.";
  {
    TerminalSession s(probe({"at", "1", "3", "error", "2"}));
    ASSERT_TRUE(s.exitsWith(2));
    EXPECT_TRUE(std::regex_match(trimmed(s.row(3)), std::regex(report))) << s.dump();
    // The report ends its line: the cursor is at the start of row 4, not behind the text on row 3.
    EXPECT_EQ(s.cursor(), (Position{1, 4}));
  }
  {
    // With standard output a pipe, the probe's text still goes to the screen and only the report
    // to the pipe, ended by CR LF.
    SessionOptions o = probe({"text", "shown", "error", "2"});
    o.stdoutPipe = true;
    TerminalSession s(o);
    ASSERT_TRUE(s.exitsWith(2));
    EXPECT_TRUE(std::regex_match(s.stdoutText(), std::regex(report + "\r\n"))) << escapeBytes(s.stdoutText());
    EXPECT_EQ(trimmed(s.row(1)), "shown");
  }
  {
    SessionOptions o = probe({"error", "2"});
    o.terminal = false;
    TerminalSession s(o);
    ASSERT_TRUE(s.exitsWith(2));
    EXPECT_TRUE(std::regex_match(s.stdoutText(), std::regex(report + "\r?\n"))) << escapeBytes(s.stdoutText());
  }
}

}  // namespace
}  // namespace e2e
