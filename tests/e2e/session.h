// A test's session with a program: the child process in its terminal
// (child_process.h) and the emulated screen its output goes to
// (emulated_screen.h), driven as a user would, by keys typed and by waits
// for what the screen shows. How to use it: harness.h.
//
// A thread of the session's own takes the program's output in as it comes
// and sends the terminal's answers at once, as a terminal does, whatever
// the test is doing meanwhile; the test's thread waits for what it took in.
#pragma once

#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/child_process.h"
#include "tests/e2e/emulated_screen.h"

namespace e2e {

using Milliseconds = std::chrono::milliseconds;

struct SessionOptions : ChildOptions {
  Milliseconds timeout{10000};  // default for every wait
  Milliseconds escPause{150};   // longer than any program's Esc timeout
  // What the terminal shows before the program starts: the user's earlier
  // output, as bytes a shell would have had it write.
  std::string earlierOutput;
  // false: the emulator's answers to the program's queries are dropped, and
  // the test sends what a terminal would (sendBytes), when it would.
  bool answersQueries = true;
};

class TerminalSession {
 public:
  explicit TerminalSession(SessionOptions options);
  // Convenience: a program with arguments in an 80 x 25 terminal.
  explicit TerminalSession(std::string program, std::vector<std::string> arguments = {});
  // Stops taking output; the program is killed if still running.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return child_.started(); }
  const std::string& startError() const { return child_.startError(); }
  pid_t pid() const { return child_.pid(); }
  const SessionOptions& options() const { return options_; }

  // --- Typing ---------------------------------------------------------------
  void type(std::string_view utf8);
  void press(Key key, int times = 1);
  void pressCtrl(char letter);
  void pressAlt(char letter);
  void sendBytes(std::string_view bytes);
  // The standard input pipe (stdinPipe, or no terminal).
  void writeStdin(std::string_view bytes);
  void closeStdin() { child_.closeStdin(); }
  // Bytes written to the standard input pipe that the program has not read.
  std::size_t stdinUnread() const { return child_.stdinUnread(); }
  // Sends a signal to the program's process group.
  void signal(int signalNumber);
  // The terminal window closed: the program's terminal hangs up, and the
  // screen shows what it showed before.
  void hangUp();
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
  // The program (or a process it started) sleeps in poll or select: it has
  // come to a wait of its own, for input or for room to write.
  testing::AssertionResult waitForPolling(std::optional<Milliseconds> timeout = {});
  // The program (or a process it started) holds the file open.
  testing::AssertionResult waitForOpenFile(const std::string& path, std::optional<Milliseconds> timeout = {});
  // Waits for the end and drains all output; the status stays running on timeout.
  ExitStatus waitForExit(std::optional<Milliseconds> timeout = {});
  testing::AssertionResult exitsWith(int code, std::optional<Milliseconds> timeout = {});
  // Takes in whatever output has arrived, without waiting for more.
  void pump();
  // The status as last seen (does not wait).
  ExitStatus status();

  // --- Reading --------------------------------------------------------------
  // What has been taken in so far; copies, as more is taken in meanwhile.
  int columns() const;
  int rows() const;
  std::string row(int row) const;
  std::string text(int column, int row, int count) const;
  std::string screenText() const;
  bool screenContains(std::string_view utf8) const;
  Position cursor() const;
  bool cursorVisible() const;
  CellInfo cell(int column, int row) const;
  int bellCount() const;
  std::vector<std::string> scrollback() const;
  std::string output() const;
  std::string outputSince(std::size_t mark) const;
  std::string stdoutText() const;
  std::string stderrText() const;
  termios terminalModes() const { return child_.terminalModes(); }
  const termios& initialModes() const { return child_.initialModes(); }
  testing::AssertionResult modesRestored() const { return child_.modesRestored(); }
  // The screen, cursor, status and last output, as failure messages show them.
  std::string dump() const;

 private:
  using Lock = std::unique_lock<std::recursive_mutex>;

  // The thread that takes the program's output in.
  void takeOutput();
  // Wakes it from its wait.
  void wake();
  // Where the program's output goes: the terminal's to the screen too.
  void take(Stream from, std::string_view bytes);
  void write(Stream to, std::string_view bytes, const char* what);
  void writeKeyboard(std::string_view bytes);
  // Sends the terminal's answers that wait, as far as the terminal takes them.
  void sendAnswers();
  testing::AssertionResult failure(std::string_view what, Clock::time_point began) const;
  Milliseconds timeoutOr(std::optional<Milliseconds> timeout) const;

  SessionOptions options_;
  // Everything below it is guarded by it (the options, the child's start and
  // its writing side are the test thread's alone). Recursive: a condition
  // that a wait checks under it reads the screen through the same accessors.
  mutable std::recursive_mutex mutex_;
  std::condition_variable_any changed_;  // something was taken in, or the end
  EmulatedScreen screen_;
  OutputTaker taker_;
  ChildProcess child_;

  std::string output_;
  std::string stdout_;
  std::string stderr_;
  std::string answers_;  // to go to the program, in order, before any new ones

  bool checking_ = false;  // a wait's condition runs (pump() must not wait then)
  bool stopping_ = false;
  bool ended_ = false;            // nothing is left that could ever report anything
  std::uint64_t pumpsAsked_ = 0;  // rounds asked for by pump()
  std::uint64_t pumpsDone_ = 0;   // of those, taken in
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::thread taking_;

  bool escPending_ = false;
  Clock::time_point escSentAt_{};
};

// A byte string with control bytes and non-ASCII shown as escapes, for messages.
std::string escapeBytes(std::string_view bytes);

}  // namespace e2e
