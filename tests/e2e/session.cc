/*
 * Runs a program in a child process and lets a test type to it and wait for what it shows. A
 * background thread in takeOutput() polls the child's output, hands it through take() to the
 * emulated screen and the byte logs, and signals changed_ after each round. The test's thread
 * sends input through writeKeyboard() or writeStdin() and sleeps in waitFor() until a condition
 * holds. mutex_ guards what the two threads share, and it has to be lockable again by the thread
 * that holds it, because conditions, failure() and dump() call getters that lock too.
 */
#include "tests/e2e/session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <sstream>
#include <utility>

namespace e2e {

// The initialisers read options_, as the parameter has been moved from by then. The thread starts
// last, since it uses the screen, the child and the wake pipe at once.
TerminalSession::TerminalSession(SessionOptions options)
    : options_(std::move(options)),
      screen_(options_.columns, options_.rows),
      taker_([this](Stream from, std::string_view bytes) { take(from, bytes); }),
      child_(options_) {
  // The program's own output waits in the pty until the thread takes it, after this.
  screen_.feed(options_.earlierOutput);
  if (!started()) ADD_FAILURE() << startError();
  int ends[2];
  // Both ends are non-blocking: wake() must not stall on a full pipe, and the draining loop in
  // takeOutput() ends when the pipe is empty.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    ADD_FAILURE() << "no pipe to wake the session's thread: " << std::strerror(errno);
    // Without a thread nothing would ever signal changed_. With ended_ set, pump() returns at once
    // and waitFor() gives up after one look at its condition.
    ended_ = true;
    return;
  }
  wakeRead_ = ends[0];
  wakeWrite_ = ends[1];
  taking_ = std::thread([this] { takeOutput(); });
}

TerminalSession::TerminalSession(std::string program, std::vector<std::string> arguments)
    : TerminalSession([&] {
        SessionOptions o;
        o.program = std::move(program);
        o.arguments = std::move(arguments);
        return o;
      }()) {}

// The lock is released before the join because the thread needs it to leave its round. The wake-up
// cuts short a poll that may have no timeout, and the pipe is closed only once the thread no
// longer polls it.
TerminalSession::~TerminalSession() {
  {
    Lock lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (taking_.joinable()) taking_.join();
  for (int fd : {wakeRead_, wakeWrite_})
    if (fd >= 0) close(fd);
}

void TerminalSession::wake() {
  if (wakeWrite_ < 0) return;
  const char byte = 0;
  ssize_t ignored = ::write(wakeWrite_, &byte, 1);  // a full pipe wakes it too
  (void)ignored;
}

// The thread's loop. It holds the lock except while it polls and drains the wake pipe, so the test
// can look at the screen or ask for a pump meanwhile. It ends when the destructor asks for it or
// the child has nothing left to wait for.
void TerminalSession::takeOutput() {
  Lock lock(mutex_);
  while (!stopping_) {
    ChildProcess::OutputWait w = child_.outputWait();
    if (w.nothingLeft()) break;
    // Noted before the poll, so a request that comes during it is not counted as served. If 4 is
    // noted and ticket 5 arrives meanwhile, pumpsDone_ becomes 4 and the next round, seeing 5,
    // polls with timeout 0.
    const std::uint64_t asked = pumpsAsked_;
    // A round asked for by pump() looks only at what is there; answers the
    // terminal did not take yet are tried again soon.
    int timeout = w.longestMs;
    if (asked != pumpsDone_) {
      timeout = 0;
    } else if (!answers_.empty() && (timeout < 0 || timeout > 10)) {
      // A negative timeout would wait without limit, so it is cut to 10 ms as well; a shorter one,
      // say 5 ms, stays.
      timeout = 10;
    }
    // Room for the child's descriptors and the wake pipe, which goes in after them: count may be 4
    // at most.
    pollfd fds[5];
    const int count = w.count;
    for (int i = 0; i < count; ++i) fds[i] = w.fds[static_cast<std::size_t>(i)];
    fds[count] = {wakeRead_, POLLIN, 0};
    lock.unlock();
    const int ready = poll(fds, static_cast<nfds_t>(count) + 1, timeout);
    char drained[64];
    while (read(wakeRead_, drained, sizeof drained) > 0) {
    }
    lock.lock();
    if (ready > 0) {
      // The poll ran on a copy, and takeReady() is given w, so the results are carried back first.
      for (int i = 0; i < count; ++i) w.fds[static_cast<std::size_t>(i)].revents = fds[i].revents;
      const bool wasRunning = child_.status().kind == ExitStatus::Kind::running;
      child_.takeReady(w, taker_);
      // What the program wrote before its end is already waiting in the pty
      // and the pipes: taken in before anyone hears of the end.
      if (wasRunning && child_.status().kind != ExitStatus::Kind::running) {
        // The lock stays held through these extra rounds, so no waiting test can see the new
        // status before the output that belongs to it.
        for (int round = 0; round < 2; ++round) {
          ChildProcess::OutputWait rest = child_.outputWait();
          if (rest.count == 0) break;
          if (poll(rest.fds.data(), static_cast<nfds_t>(rest.count), 0) > 0) child_.takeReady(rest, taker_);
        }
      }
    }
    // Called even when nothing was ready, as this is where answers left over from an earlier round
    // are tried again.
    sendAnswers();
    pumpsDone_ = asked;
    changed_.notify_all();
  }
  ended_ = true;
  changed_.notify_all();
}

// Reached through taker_ from takeReady(), on the session's thread with the lock held. Answers are
// taken off the screen even when the options say not to send them; they are then dropped.
void TerminalSession::take(Stream from, std::string_view bytes) {
  switch (from) {
    case Stream::terminal:
      output_.append(bytes);
      screen_.feed(bytes);
      if (options_.answersQueries)
        answers_ += screen_.takeAnswers();
      else
        (void)screen_.takeAnswers();
      sendAnswers();
      break;
    case Stream::standardOutput: stdout_.append(bytes); break;
    default: stderr_.append(bytes); break;
  }
}

// Brings the session up to date with output that is already there. Each round takes a ticket and
// waits until the thread has finished a round begun after it, or until the session's timeout has
// passed.
void TerminalSession::pump() {
  Lock lock(mutex_);
  // A wait's condition is checked under the lock, as soon as anything new
  // has been taken in: it sees the latest there is.
  if (checking_) return;
  // Two rounds: one more catches output that ended a read.
  for (int round = 0; round < 2 && !ended_; ++round) {
    const std::uint64_t ticket = ++pumpsAsked_;
    wake();
    changed_.wait_until(lock, Clock::now() + options_.timeout, [&] { return ended_ || pumpsDone_ >= ticket; });
  }
}

ExitStatus TerminalSession::status() {
  pump();
  Lock lock(mutex_);
  return child_.status();
}

Milliseconds TerminalSession::timeoutOr(std::optional<Milliseconds> timeout) const {
  return timeout ? *timeout : options_.timeout;
}

// The condition is checked at least once, even with a timeout of zero or after the session has
// ended. It runs with the lock held, so several getters called in it see the same state. checking_
// makes a pump() inside it return at once: waiting there would give up only one of the two holds
// on the lock, and the thread could not go on.
testing::AssertionResult TerminalSession::waitFor(const std::function<bool()>& condition, std::string_view what,
                                                  std::optional<Milliseconds> timeout) {
  Clock::time_point began = Clock::now();
  Clock::time_point deadline = began + timeoutOr(timeout);
  pump();
  Lock lock(mutex_);
  for (;;) {
    checking_ = true;
    const bool holds = condition();
    checking_ = false;
    if (holds) return testing::AssertionSuccess();
    if (ended_ || Clock::now() >= deadline) break;
    // Looked at again now and then too: a condition may be on what no output
    // tells of, a file or the terminal's modes.
    changed_.wait_until(lock, std::min(deadline, Clock::now() + Milliseconds(20)));
  }
  return failure(what, began);
}

// Tells a wait that ran out of time from a program that ended too early, since the two call for
// different searches. The dump is made under the same lock, so it matches the status named.
testing::AssertionResult TerminalSession::failure(std::string_view what, Clock::time_point began) const {
  Lock lock(mutex_);
  auto waited = std::chrono::duration_cast<Milliseconds>(Clock::now() - began).count();
  testing::AssertionResult result = testing::AssertionFailure();
  if (child_.status().kind == ExitStatus::Kind::running) {
    result << "timed out after " << waited << " ms waiting for " << what;
  } else {
    result << "the program ended (" << child_.status().describe() << ") without " << what;
  }
  return result << "\n" << dump();
}

testing::AssertionResult TerminalSession::waitForText(std::string_view utf8, std::optional<Milliseconds> timeout) {
  return waitFor([&] { return screenContains(utf8); }, "\"" + std::string(utf8) + "\" on the screen", timeout);
}

testing::AssertionResult TerminalSession::waitForTextAt(int column, int row, std::string_view utf8,
                                                        std::optional<Milliseconds> timeout) {
  // The text's length in cells: every UTF-8 lead byte starts one.
  int cells = 0;
  // text() counts cells, not bytes: "Zähler1" is 8 bytes in UTF-8 but 7 cells. With the byte count
  // the text compared would be one cell too long and would not match.
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++cells;
  std::ostringstream what;
  what << "\"" << utf8 << "\" at column " << column << ", row " << row;
  return waitFor([&] { return text(column, row, cells) == utf8; }, what.str(), timeout);
}

testing::AssertionResult TerminalSession::waitForCursor(int column, int row, std::optional<Milliseconds> timeout) {
  std::ostringstream what;
  what << "the cursor at column " << column << ", row " << row;
  return waitFor([&] { return cursor() == Position{column, row}; }, what.str(), timeout);
}

testing::AssertionResult TerminalSession::waitForStdout(std::string_view text, std::optional<Milliseconds> timeout) {
  return waitFor([&] { return stdout_.find(text) != std::string::npos; },
                 "\"" + escapeBytes(text) + "\" on standard output (so far: \"" + escapeBytes(stdoutText()) + "\")",
                 timeout);
}

// since is an offset into output_, such as its size before a key was pressed, so a match in older
// output does not count.
testing::AssertionResult TerminalSession::waitForOutput(std::string_view bytes, std::size_t since,
                                                        std::optional<Milliseconds> timeout) {
  return waitFor([&] { return since <= output_.size() && output_.find(bytes, since) != std::string::npos; },
                 "\"" + escapeBytes(bytes) + "\" written to the terminal", timeout);
}

namespace {

// The calls a program sleeps in while it waits for input.
constexpr long waitCalls[] = {
#ifdef SYS_poll
    SYS_poll,
#endif
#ifdef SYS_select
    SYS_select,
#endif
    SYS_ppoll, SYS_pselect6};

// The same calls as a 32-bit x86 tool on an x86-64 host numbers them: poll,
// ppoll, ppoll_time64, select, _newselect, pselect6, pselect6_time64.
#if defined(__x86_64__)
constexpr long compatWaitCalls[] = {168, 309, 414, 82, 142, 308, 413};
#else
constexpr std::span<const long> compatWaitCalls;
#endif

}  // namespace

// Falling asleep writes nothing that would wake the wait, so this depends on waitFor() looking
// again every 20 ms.
testing::AssertionResult TerminalSession::waitForPolling(std::optional<Milliseconds> timeout) {
  return waitFor([&] { return child_.groupSleepsIn(waitCalls, compatWaitCalls); },
                 "the program to sleep in poll or select", timeout);
}

testing::AssertionResult TerminalSession::waitForOpenFile(const std::string& path,
                                                          std::optional<Milliseconds> timeout) {
  return waitFor([&] { return child_.groupHoldsOpen(path); }, "the program to hold " + path + " open", timeout);
}

// Gives back a status of running when the time is up, which exitsWith() reports as a timeout
// instead of a wrong code.
ExitStatus TerminalSession::waitForExit(std::optional<Milliseconds> timeout) {
  Clock::time_point deadline = Clock::now() + timeoutOr(timeout);
  Lock lock(mutex_);
  // The thread has taken in what the program wrote before its end by the
  // time it tells of the end.
  changed_.wait_until(lock, deadline, [&] { return ended_ || child_.status().kind != ExitStatus::Kind::running; });
  // pump() takes the lock itself and waits on it. Were it still held here, that wait would release
  // one hold of two and the thread could not serve the request.
  lock.unlock();
  pump();  // output of what the program started, still coming
  lock.lock();
  return child_.status();
}

testing::AssertionResult TerminalSession::exitsWith(int code, std::optional<Milliseconds> timeout) {
  Clock::time_point began = Clock::now();
  ExitStatus s = waitForExit(timeout);
  if (s.exitedWith(code)) return testing::AssertionSuccess();
  if (s.kind == ExitStatus::Kind::running) return failure("the end with exit code " + std::to_string(code), began);
  return testing::AssertionFailure() << "expected exit code " << code << ", got " << s.describe() << "\n" << dump();
}

void TerminalSession::write(Stream to, std::string_view bytes, const char* what) {
  // Without the lock: the thread takes the output meanwhile, so a program
  // that writes before it reads gets to read.
  if (!child_.write(to, bytes, Clock::now() + options_.timeout, {}))
    ADD_FAILURE() << "the program does not read its " << what << "\n" << dump();
}

// The emulator's answers to the program's queries (cursor position, device
// attributes) go back as a terminal sends them: at once, never held up by
// the test, and in the order asked.
void TerminalSession::sendAnswers() {
  // The caller holds the lock. Whatever the terminal does not accept stays at the front: if 4 of
  // 10 bytes go out, the other 6 are sent first next time. With the terminal closed the answers
  // are dropped, or takeOutput() would keep waking every 10 ms for them.
  if (answers_.empty()) return;
  if (!child_.terminalOpen()) {
    answers_.clear();
    return;
  }
  answers_.erase(0, child_.writeNow(Stream::terminal, answers_));
}

// All typing comes through here, so that bytes sent soon after a lone Esc do not join it: Esc and
// then "x" would otherwise look like Alt-X. The pause counts from when the Esc was sent, so a test
// that has already taken longer does not sleep. A closed terminal swallows the keys silently,
// while a missing input pipe is a test failure.
void TerminalSession::writeKeyboard(std::string_view bytes) {
  if (bytes.empty()) return;
  // The program's Esc timeout runs out meanwhile; its output is taken in all the same.
  if (escPending_) std::this_thread::sleep_until(escSentAt_ + options_.escPause);
  if (options_.terminal ? !child_.terminalOpen() : !child_.hasStdinPipe()) {
    if (!options_.terminal) ADD_FAILURE() << "no standard input pipe to type into";
    return;
  }
  write(options_.terminal ? Stream::terminal : Stream::standardInput, bytes, "keyboard");
  escPending_ = bytes == "\x1b";
  escSentAt_ = Clock::now();
}

void TerminalSession::type(std::string_view utf8) { writeKeyboard(utf8); }

void TerminalSession::press(Key key, int times) {
  // Each press is a write of its own, so a key that sends a lone Esc gets the pause between
  // repeats.
  for (int i = 0; i < times; ++i) writeKeyboard(screen_.keyBytes(key));
}

// Clears the upper bits of the letter: 'c' becomes 'C', 0x43, and then 3. The range '@' to '_'
// gives the codes 0 to 31; anything else, such as '?', fails the test.
void TerminalSession::pressCtrl(char letter) {
  unsigned char c = static_cast<unsigned char>(letter);
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (c < '@' || c > '_') {
    ADD_FAILURE() << "no control code for '" << letter << "'";
    return;
  }
  char code = static_cast<char>(c & 0x1F);
  // The explicit length keeps the zero byte that '@' gives.
  writeKeyboard(std::string_view(&code, 1));
}

// Both bytes go in a single write, so the program can read them as one key, and escPending_ stays
// false afterwards.
void TerminalSession::pressAlt(char letter) {
  const char bytes[2] = {'\x1b', letter};
  writeKeyboard(std::string_view(bytes, 2));
}

void TerminalSession::sendBytes(std::string_view bytes) { writeKeyboard(bytes); }

// Bypasses the Esc pause of writeKeyboard(), so the bytes arrive as given.
void TerminalSession::writeStdin(std::string_view bytes) {
  if (!child_.hasStdinPipe()) {
    ADD_FAILURE() << "standard input is not a pipe (set stdinPipe)";
    return;
  }
  write(Stream::standardInput, bytes, "standard input");
}

void TerminalSession::signal(int signalNumber) {
  Lock lock(mutex_);
  child_.signal(signalNumber);
}

void TerminalSession::hangUp() {
  Lock lock(mutex_);
  child_.hangUp();
  wake();  // its wait still holds the terminal
}

// One lock covers both changes, so the thread cannot feed output to the screen between them.
void TerminalSession::resize(int columns, int rows) {
  Lock lock(mutex_);
  screen_.resize(columns, rows);
  child_.resizeTerminal(columns, rows);
}

// Like the getters below, this locks only for its own call and does not pump. Two calls in a row
// may therefore see different screens; a test that needs them to agree puts both into one
// waitFor() condition.
int TerminalSession::columns() const {
  Lock lock(mutex_);
  return screen_.columns();
}
int TerminalSession::rows() const {
  Lock lock(mutex_);
  return screen_.rows();
}
std::string TerminalSession::row(int row) const {
  Lock lock(mutex_);
  return screen_.row(row);
}
std::string TerminalSession::text(int column, int row, int count) const {
  Lock lock(mutex_);
  return screen_.text(column, row, count);
}
std::string TerminalSession::screenText() const {
  Lock lock(mutex_);
  return screen_.screenText();
}
bool TerminalSession::screenContains(std::string_view utf8) const {
  Lock lock(mutex_);
  return screen_.screenContains(utf8);
}
Position TerminalSession::cursor() const {
  Lock lock(mutex_);
  return screen_.cursor();
}
bool TerminalSession::cursorVisible() const {
  Lock lock(mutex_);
  return screen_.cursorVisible();
}
CellInfo TerminalSession::cell(int column, int row) const {
  Lock lock(mutex_);
  return screen_.cell(column, row);
}
int TerminalSession::bellCount() const {
  Lock lock(mutex_);
  return screen_.bellCount();
}
std::vector<std::string> TerminalSession::scrollback() const {
  Lock lock(mutex_);
  return screen_.scrollback();
}
std::string TerminalSession::output() const {
  Lock lock(mutex_);
  return output_;
}
std::string TerminalSession::stdoutText() const {
  Lock lock(mutex_);
  return stdout_;
}
std::string TerminalSession::stderrText() const {
  Lock lock(mutex_);
  return stderr_;
}

// A mark at or past the end gives an empty string; substr() would throw for one past it. With a
// mark of 100 and 130 bytes logged, the last 30 come back.
std::string TerminalSession::outputSince(std::size_t mark) const {
  Lock lock(mutex_);
  return mark >= output_.size() ? std::string() : output_.substr(mark);
}

// Holds the lock throughout, so the screen, the status and the logs belong to one moment and the
// views into the logs stay valid. Only the last 400 bytes of each log are shown, and empty
// standard streams are left out.
std::string TerminalSession::dump() const {
  Lock lock(mutex_);
  std::ostringstream s;
  Position c = cursor();
  s << "screen " << columns() << "x" << rows() << ", cursor at column " << c.column << ", row " << c.row
    << (cursorVisible() ? "" : " (hidden)") << "; program " << child_.status().describe() << "\n";
  s << screen_.picture();
  constexpr std::size_t tail = 400;
  std::string_view out = output_;
  if (out.size() > tail) out = out.substr(out.size() - tail);
  s << "last bytes written to the terminal (" << output_.size() << " in all): \"" << escapeBytes(out) << "\"";
  auto tailOf = [&](const char* name, const std::string& text) {
    if (text.empty()) return;
    std::string_view t = text;
    if (t.size() > tail) t = t.substr(t.size() - tail);
    s << "\n" << name << " (" << text.size() << " bytes, the last shown): \"" << escapeBytes(t) << "\"";
  };
  tailOf("standard output", stdout_);
  tailOf("standard error", stderr_);
  return s.str();
}

std::string escapeBytes(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    // Through unsigned char a byte such as 0x84 prints as "\x84"; as a negative char it would be
    // widened to more digits. UTF-8 letters come out as hex too, "ä" as "\xc3\xa4".
    unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '\r': s += "\\r"; break;
      case '\n': s += "\\n"; break;
      case '\t': s += "\\t"; break;
      case '\\': s += "\\\\"; break;
      case '"': s += "\\\""; break;
      default:
        if (b < 0x20 || b >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", b);
          s += hex;
        } else {
          s += c;
        }
    }
  }
  return s;
}

}  // namespace e2e
