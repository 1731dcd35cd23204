// The program that an end-to-end test runs: started in a new session with a
// pseudo-terminal of its own as its controlling terminal (or with no
// terminal at all), its standard streams the terminal, files or pipes; what
// it writes read as it comes, what is typed written to it, and its exit
// status. Knows nothing of what the bytes mean (emulated_screen.h).
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

using Clock = std::chrono::steady_clock;

struct ExitStatus {
  enum class Kind { running, exited, signalled };
  Kind kind = Kind::running;
  int value = 0;  // exit code, or the signal number

  bool exitedWith(int code) const { return kind == Kind::exited && value == code; }
  std::string describe() const;
};

// How the program starts (harness.h tells the rules).
struct ChildOptions {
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
  bool stdoutReaderGone = false;       // a pipe whose reading end is closed before the start
  std::vector<int> closedDescriptors;  // left closed at the start, as <&-, >&- and 2>&- do
  // The program under a shell that leads the session and ignores SIGHUP, as
  // under nohup: when the terminal hangs up, the program gets neither SIGHUP
  // nor the SIGCONT that comes with it; the hang-up is all it can see.
  bool noHangUpSignal = false;
};

// Where a piece of the program's output came from, and where typing goes.
enum class Stream { terminal, standardInput, standardOutput, standardError };
// Takes a piece of output as it is read.
using OutputTaker = std::function<void(Stream from, std::string_view bytes)>;

class ChildProcess {
 public:
  // Starts the program; started() false and startError() why, when it
  // could not.
  explicit ChildProcess(const ChildOptions& options);
  // Kills the program (its whole process group) if still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& startError() const { return startError_; }
  pid_t pid() const { return pid_; }

  // One wait for output or the program's end, at most until the deadline,
  // each piece read handed to take. False when there is nothing left that
  // could ever report anything.
  bool awaitOutput(Clock::time_point deadline, const OutputTaker& take);
  // The same wait in two halves, for a caller that waits on the descriptors
  // itself (with more of its own, and without holding its lock): what to
  // wait on, and then taking what the wait found ready. A descriptor that
  // has gone meanwhile (hangUp) is passed over.
  struct OutputWait {
    std::array<pollfd, 4> fds{};
    int count = 0;
    bool running = false;  // the program's end is still to come
    int longestMs = -1;    // how long one wait may take at most (-1: no limit)
    bool nothingLeft() const { return count == 0 && !running; }
  };
  OutputWait outputWait() const;
  void takeReady(const OutputWait& wait, const OutputTaker& take);
  // The status as last seen; awaitOutput notices the end.
  const ExitStatus& status() const { return status_; }

  // Whether the terminal still delivers output (it has hung up once the
  // program and everything it started have closed it).
  bool terminalOpen() const { return terminalOpen_; }
  bool hasStdinPipe() const { return stdinPipe_ >= 0; }
  // Writes every byte to the terminal or the standard input pipe, taking
  // the terminal's output meanwhile (unless take is empty: then another
  // thread must), or a program that writes before it reads would never
  // read. False when the program took nothing more until the deadline; a
  // program that has gone is for the next wait to tell.
  bool write(Stream to, std::string_view bytes, Clock::time_point deadline, const OutputTaker& take);
  // As much as the terminal or the pipe takes now, without waiting: how many
  // bytes (all of them once it has gone).
  std::size_t writeNow(Stream to, std::string_view bytes);
  void closeStdin();
  // Bytes written to the standard input pipe that the program has not read.
  std::size_t stdinUnread() const;

  // Sends a signal to the program's process group.
  void signal(int signalNumber);
  // Whether a process of the program's group (it, or what it started) sleeps
  // in one of the system calls (numbers of <sys/syscall.h>), as /proc tells.
  // A 32-bit x86 program on an x86-64 host sleeps in its own numbers, which
  // compatCalls gives.
  bool groupSleepsIn(std::span<const long> systemCalls, std::span<const long> compatCalls = {}) const;
  // Whether a process of the program's group holds the file open.
  bool groupHoldsOpen(const std::string& path) const;
  // Closes the terminal's master side, as a terminal window closes: the
  // program's terminal hangs up. No output is read after it, and the modes
  // can no longer be asked.
  void hangUp();
  // The terminal's new size (the program gets SIGWINCH).
  void resizeTerminal(int columns, int rows);
  // The terminal's modes now (also after the program ended), and as the
  // program got them.
  termios terminalModes() const;
  const termios& initialModes() const { return initialModes_; }
  testing::AssertionResult modesRestored() const;

 private:
  void start(const ChildOptions& options);
  void reap(bool wait);
  // Reads everything available into take; false when the stream has ended.
  bool drain(int fd, Stream from, const OutputTaker& take);

  pid_t pid_ = -1;
  int pidFd_ = -1;
  ExitStatus status_;
  std::string startError_;

  int master_ = -1;  // kept open after hang-up for terminalModes()
  // Still delivering output; asked by a writer on another thread.
  std::atomic<bool> terminalOpen_ = false;
  int stdinPipe_ = -1;
  int stdoutPipe_ = -1;
  int stderrPipe_ = -1;
  termios initialModes_{};
};

// The command that starts a program. The programs of this build can be
// taken from another build of the same source, for another processor, say:
// E2E_PROGRAMS names its folder, and E2E_LAUNCHER (blank-separated words,
// such as "qemu-aarch64 -L /usr/aarch64-linux-gnu") goes in front of them.
// Other programs start as they are.
std::vector<std::string> launchCommand(const std::string& program);

// The arguments of /bin/sh for a script in which "$@" is the program (as
// launchCommand starts it) with its arguments: for redirections, limits and
// signal dispositions that the options do not give.
std::vector<std::string> shellArguments(const std::string& script, const std::string& program,
                                        const std::vector<std::string>& arguments);

}  // namespace e2e
