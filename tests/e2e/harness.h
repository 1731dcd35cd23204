// End-to-end harness: runs a real program the way a user meets it, in a
// pseudo-terminal of its own with libvterm as the terminal emulator, types
// keys at it and reads back the screen.
//
//   e2e::SessionOptions options;
//   options.program = RATIX_PATH;               // path; PATH is searched without a '/'
//   e2e::TerminalSession s(options);            // 80 x 25, TERM=xterm-256color
//   ASSERT_TRUE(s.waitForText("Z\xc3\xa4hler1"));  // screen text is UTF-8
//   s.type("1000");                             // UTF-8 text, as typed
//   s.press(e2e::Key::enter);                   // named keys, as xterm sends them
//   ASSERT_TRUE(s.waitForTextAt(4, 11, " = -3.000000"));
//   EXPECT_EQ(s.cell(4, 11).foreground, 14);    // PC palette numbers
//   s.press(e2e::Key::f1);
//   EXPECT_TRUE(s.exitsWith(0));
//
// Starting. SessionOptions gives the program, its arguments, a working
// directory, changes to the environment (the harness's own, with TERM set to
// xterm-256color and COLUMNS, LINES, COLORTERM removed; then "NAME=value"
// entries set and bare "NAME" entries removed), the terminal size, and the
// standard streams: by default all three are the terminal, which is the
// child's controlling terminal (new session). stdinFile/stdoutFile redirect to
// files (relative names are taken in the working directory); stdinPipe and
// stdoutPipe make pipes (writeStdin/closeStdin, stdoutText); stdoutReaderGone
// gives a pipe that nobody reads (every write fails with EPIPE). With
// terminal = false the child runs in a new session without any terminal;
// standard input and output are pipes unless files are given, standard error
// is a pipe (stderrText). A failed start is a test failure (started() false).
//
// Typing. type() sends text, press() a named key in the bytes xterm sends in
// the program's current modes: Enter "\r", Backspace "\x7f", Tab "\t",
// Esc "\x1b", F1-F4 "\x1bOP".."\x1bOS", F5-F12 "\x1b[15~".."\x1b[24~",
// cursor keys "\x1b[A".. ("\x1bOA".. once the program asks for application
// cursor keys), Home/End "\x1b[H"/"\x1b[F", Insert/Delete "\x1b[2~"/"\x1b[3~",
// PgUp/PgDn "\x1b[5~"/"\x1b[6~". pressCtrl('c') sends "\x03", pressAlt('x')
// "\x1bx", sendBytes() anything. A lone Esc is kept apart from whatever is
// sent next by escPause, so that the program's Esc timeout has run out and it
// does not read the Esc as the start of a sequence; nothing waits when
// nothing follows. Without a terminal the same bytes go to the standard input
// pipe (Enter is "\r" there too: type "...\n" for a line).
//
// Waiting. Every waitFor* pumps the program's output into the emulator until
// the condition holds, the timeout (options.timeout unless given) runs out,
// or the program has ended and nothing more can arrive. They return a
// testing::AssertionResult: use them in ASSERT_TRUE/EXPECT_TRUE; a failure
// carries a dump of the whole screen, the cursor, the program's state and the
// last bytes it wrote. Only states that last can be waited for: output is
// taken in as it comes, often a whole frame at once, so a screen cleared and
// drawn again the same may never be seen blank (waitForOutput on the raw
// bytes since a mark catches such steps). waitForExit() returns the
// ExitStatus; exitsWith(code) waits and compares. pump() takes in what has
// arrived without waiting. The destructor kills the program (its whole
// process group) if still running.
//
// Reading. row() is a whole row with its trailing blanks, text() a range of
// cells, screenText() all rows joined by '\n'; cells are UTF-8, empty cells
// blanks. cursor() is 1-based column and row. cell() gives colours as PC
// palette numbers 0-15 (terminalDefault when the program set none,
// otherColour outside the palette), blink, bold and reverse as the terminal
// holds them (reverse is not applied to the colours). bellCount() counts
// bells. output() keeps every byte written to the terminal (outputSince(mark)
// with mark = output().size() for what one step wrote). terminalModes() is the
// pty's termios now (also after the program ended), initialModes() as the
// program got it; modesRestored() compares them.
//
// fromCp437() turns a code page 437 text (as the programs write it, "Z\x84hler")
// into the UTF-8 that the screen shows.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;
struct VTermScreen;

namespace e2e {

using Milliseconds = std::chrono::milliseconds;

// Cell colours besides the PC palette numbers 0-15.
constexpr int terminalDefault = -1;  // no colour set: the terminal's own
constexpr int otherColour = -2;      // a colour outside the PC palette

struct Position {
  int column = 1;
  int row = 1;
  bool operator==(const Position&) const = default;
};
void PrintTo(const Position& p, std::ostream* os);

struct CellInfo {
  std::string text;  // UTF-8 of what the cell shows; " " when empty
  int foreground = terminalDefault;
  int background = terminalDefault;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

struct ExitStatus {
  enum class Kind { running, exited, signalled };
  Kind kind = Kind::running;
  int value = 0;  // exit code, or the signal number

  bool exitedWith(int code) const { return kind == Kind::exited && value == code; }
  std::string describe() const;
};

enum class Key {
  enter, backspace, tab, esc,
  up, down, left, right,
  home, end, pageUp, pageDown, insert, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};
// F1..F12 by number.
Key functionKey(int n);

struct SessionOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value" sets, "NAME" removes
  std::string workingDirectory;          // empty: the harness's own
  bool terminal = true;                  // false: no controlling terminal at all
  int columns = 80;
  int rows = 25;
  std::string stdinFile;
  std::string stdoutFile;  // created or truncated
  bool stdinPipe = false;
  bool stdoutPipe = false;
  bool stdoutReaderGone = false;  // a pipe whose reading end is closed before the start
  Milliseconds timeout{10000};  // default for every wait
  Milliseconds escPause{150};   // longer than any program's Esc timeout
};

class TerminalSession {
 public:
  explicit TerminalSession(SessionOptions options);
  // Convenience: a program with arguments in an 80 x 25 terminal.
  explicit TerminalSession(std::string program, std::vector<std::string> arguments = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& startError() const { return startError_; }
  pid_t pid() const { return pid_; }
  const SessionOptions& options() const { return options_; }

  // --- Typing ---------------------------------------------------------------
  void type(std::string_view utf8);
  void press(Key key, int times = 1);
  void pressCtrl(char letter);
  void pressAlt(char letter);
  void sendBytes(std::string_view bytes);
  // The standard input pipe (stdinPipe, or no terminal).
  void writeStdin(std::string_view bytes);
  void closeStdin();
  // Bytes written to the standard input pipe that the program has not read.
  std::size_t stdinUnread() const;
  // Sends a signal to the program's process group.
  void signal(int signalNumber);
  // New terminal size: the emulator and the pty (the program gets SIGWINCH).
  void resize(int columns, int rows);

  // --- Waiting --------------------------------------------------------------
  testing::AssertionResult waitFor(const std::function<bool()>& condition, std::string_view what,
                                   std::optional<Milliseconds> timeout = {});
  testing::AssertionResult waitForText(std::string_view utf8, std::optional<Milliseconds> timeout = {});
  testing::AssertionResult waitForTextAt(int column, int row, std::string_view utf8,
                                         std::optional<Milliseconds> timeout = {});
  testing::AssertionResult waitForCursor(int column, int row, std::optional<Milliseconds> timeout = {});
  testing::AssertionResult waitForStdout(std::string_view text, std::optional<Milliseconds> timeout = {});
  // Bytes written to the terminal at or after output() position `since`.
  testing::AssertionResult waitForOutput(std::string_view bytes, std::size_t since,
                                         std::optional<Milliseconds> timeout = {});
  // Waits for the end and drains all output; the status stays running on timeout.
  ExitStatus waitForExit(std::optional<Milliseconds> timeout = {});
  testing::AssertionResult exitsWith(int code, std::optional<Milliseconds> timeout = {});
  // Takes in whatever output has arrived, without waiting.
  void pump();
  // The status as last seen (does not wait).
  ExitStatus status();

  // --- Reading --------------------------------------------------------------
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  std::string row(int row) const;
  std::string text(int column, int row, int count) const;
  std::string screenText() const;
  bool screenContains(std::string_view utf8) const;
  Position cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  CellInfo cell(int column, int row) const;
  int bellCount() const { return bells_; }
  const std::string& output() const { return output_; }
  std::string outputSince(std::size_t mark) const;
  const std::string& stdoutText() const { return stdout_; }
  const std::string& stderrText() const { return stderr_; }
  termios terminalModes() const;
  const termios& initialModes() const { return initialModes_; }
  testing::AssertionResult modesRestored() const;
  // The screen, cursor, status and last output, as failure messages show them.
  std::string dump() const;

 private:
  struct Stream {
    int fd = -1;
    std::string* sink = nullptr;
  };

  void start();
  void setUpEmulator();
  bool pumpOnce(std::chrono::steady_clock::time_point deadline);
  bool drain(int fd, std::string& into, bool feedsEmulator);
  void reap(bool wait);
  void writeKeyboard(std::string_view bytes);
  void writeAll(int fd, std::string_view bytes, const char* what);
  void sendResponses();
  testing::AssertionResult failure(std::string_view what, std::chrono::steady_clock::time_point began) const;
  Milliseconds timeoutOr(std::optional<Milliseconds> timeout) const;
  friend struct EmulatorCallbacks;

  SessionOptions options_;
  int columns_ = 80;
  int rows_ = 25;
  pid_t pid_ = -1;
  int pidFd_ = -1;
  ExitStatus status_;
  std::string startError_;

  int master_ = -1;       // kept open after hang-up for terminalModes()
  bool masterOpen_ = false;  // still delivering output
  int stdinPipe_ = -1;
  int stdoutPipe_ = -1;
  int stderrPipe_ = -1;
  termios initialModes_{};

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool capturingKeys_ = false;
  std::string keyBytes_;
  std::string responses_;
  bool sendingResponses_ = false;
  bool cursorVisible_ = true;
  int bells_ = 0;

  std::string output_;
  std::string stdout_;
  std::string stderr_;

  bool escPending_ = false;
  std::chrono::steady_clock::time_point escSentAt_{};
};

// The command that starts a program. The programs of this build can be
// taken from another build of the same source, for another processor, say:
// E2E_PROGRAMS names its folder, and E2E_LAUNCHER (blank-separated words,
// such as "qemu-aarch64 -L /usr/aarch64-linux-gnu") goes in front of them.
// Other programs start as they are.
std::vector<std::string> launchCommand(const std::string& program);

// UTF-8 of a code page 437 text.
std::string fromCp437(std::string_view cp437);

// A byte string with control bytes and non-ASCII shown as escapes, for messages.
std::string escapeBytes(std::string_view bytes);

}  // namespace e2e
