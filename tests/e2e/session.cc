/*
 * Runs a program under test and keeps a picture of what it has written. Bytes from child_ reach
 * take through taker_, which sorts them by stream; terminal bytes are both logged in output_ and
 * fed to the emulator screen_, whose answers go straight back to the program. Nothing is read in
 * the background: state moves on only while a wait, a pump or a write runs, so a plain look at the
 * screen shows the last bytes taken in. The waits alternate between testing a condition and
 * pumpOnce until a deadline, and simulated keys go through writeKeyboard.
 */
#include "tests/e2e/session.h"

#include <cstdio>
#include <sstream>
#include <utility>

namespace e2e {

// Members are initialised in the order of their declaration, so options_ must stay declared before
// screen_ and child_, which read it. A failed start is recorded as a test failure but does not
// throw; the session still exists and a test can check started() itself.
TerminalSession::TerminalSession(SessionOptions options)
    : options_(std::move(options)),
      screen_(options_.columns, options_.rows),
      taker_([this](Stream from, std::string_view bytes) { take(from, bytes); }),
      child_(options_) {
  // The program's own output is taken in only at the first wait, after this.
  screen_.feed(options_.earlierOutput);
  if (!started()) ADD_FAILURE() << startError();
}

TerminalSession::TerminalSession(std::string program, std::vector<std::string> arguments)
    : TerminalSession([&] {
        SessionOptions o;
        o.program = std::move(program);
        o.arguments = std::move(arguments);
        return o;
      }()) {}

void TerminalSession::take(Stream from, std::string_view bytes) {
  switch (from) {
    case Stream::terminal:
      output_.append(bytes);
      screen_.feed(bytes);
      // Answering here, within the same read, lets a program that blocks on a query go on while
      // the test is still waiting for its output.
      sendAnswers();
      break;
    case Stream::standardOutput: stdout_.append(bytes); break;
    default: stderr_.append(bytes); break;
  }
}

bool TerminalSession::pumpOnce(Clock::time_point deadline) { return child_.awaitOutput(deadline, taker_); }

void TerminalSession::pump() {
  // Whatever is there now; one more round catches output that ended a read.
  for (int round = 0; round < 2; ++round) pumpOnce(Clock::now());
}

ExitStatus TerminalSession::status() {
  pump();
  return child_.status();
}

Milliseconds TerminalSession::timeoutOr(std::optional<Milliseconds> timeout) const {
  // Tests whether a timeout was given, not its value: an explicit 0 ms stays 0 and does not fall
  // back to the session's default.
  return timeout ? *timeout : options_.timeout;
}

testing::AssertionResult TerminalSession::waitFor(const std::function<bool()>& condition, std::string_view what,
                                                  std::optional<Milliseconds> timeout) {
  Clock::time_point began = Clock::now();
  Clock::time_point deadline = began + timeoutOr(timeout);
  pump();
  for (;;) {
    // Tested before the deadline is looked at, so even a timeout of 0 gives the condition one try
    // on freshly pumped output.
    if (condition()) return testing::AssertionSuccess();
    if (Clock::now() >= deadline) break;
    if (!pumpOnce(deadline)) break;
  }
  return failure(what, began);
}

testing::AssertionResult TerminalSession::failure(std::string_view what, Clock::time_point began) const {
  auto waited = std::chrono::duration_cast<Milliseconds>(Clock::now() - began).count();
  testing::AssertionResult result = testing::AssertionFailure();
  // The state of the program picks the wording, so that a crash or an early end is not reported as
  // a timeout.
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
  // Continuation bytes have the form 10xxxxxx and are skipped: "Zähler1" is 8 bytes but 7 cells.
  // This counts one cell for each code point, so wide or combining characters would not fit.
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
                 "\"" + escapeBytes(text) + "\" on standard output (so far: \"" + escapeBytes(stdout_) + "\")",
                 timeout);
}

testing::AssertionResult TerminalSession::waitForOutput(std::string_view bytes, std::size_t since,
                                                        std::optional<Milliseconds> timeout) {
  // Only a match that begins at or after the offset since counts; a sequence that starts before it
  // and ends after it is not found.
  return waitFor([&] { return since <= output_.size() && output_.find(bytes, since) != std::string::npos; },
                 "\"" + escapeBytes(bytes) + "\" written to the terminal", timeout);
}

ExitStatus TerminalSession::waitForExit(std::optional<Milliseconds> timeout) {
  Clock::time_point deadline = Clock::now() + timeoutOr(timeout);
  // Output is taken in while waiting, because a program blocked on a full pty or pipe would never
  // reach its end. On a timeout the status returned is still "running", which exitsWith tells
  // apart from a wrong code.
  while (child_.status().kind == ExitStatus::Kind::running && Clock::now() < deadline) {
    if (!pumpOnce(deadline)) break;
  }
  // What it wrote before its end is already waiting in the pty and the pipes.
  pump();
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
  // The taker goes along so that output can be taken in during the write; otherwise the program
  // could block on its output while this side blocks on its input.
  if (!child_.write(to, bytes, Clock::now() + options_.timeout, taker_))
    ADD_FAILURE() << "the program does not read its " << what << "\n" << dump();
}

// The emulator's answers to the program's queries (cursor position, device
// attributes) go back as a terminal would send them.
void TerminalSession::sendAnswers() {
  // write can lead back here through take. The flag makes that inner call return at once, and the
  // loop of the outer call picks up the new answers, which keeps them whole and in order.
  if (sendingAnswers_ || !child_.terminalOpen()) return;
  sendingAnswers_ = true;
  while (child_.terminalOpen()) {
    const std::string answers = screen_.takeAnswers();
    if (answers.empty()) break;
    write(Stream::terminal, answers, "terminal's answers");
  }
  sendingAnswers_ = false;
}

void TerminalSession::writeKeyboard(std::string_view bytes) {
  if (bytes.empty()) return;
  // A lone ESC needs a gap after it: Esc followed at once by "x" would be the same two bytes as
  // pressAlt('x'). The pause runs from the time the ESC was sent, and output is taken in
  // meanwhile.
  if (escPending_) {
    Clock::time_point until = escSentAt_ + options_.escPause;
    while (Clock::now() < until && pumpOnce(until)) {
    }
  }
  // Keys for a terminal that is already closed are dropped silently, while a missing input pipe is
  // a mistake in the test's setup and fails it.
  if (options_.terminal ? !child_.terminalOpen() : !child_.hasStdinPipe()) {
    if (!options_.terminal) ADD_FAILURE() << "no standard input pipe to type into";
    return;
  }
  write(options_.terminal ? Stream::terminal : Stream::standardInput, bytes, "keyboard");
  // Only a write of exactly one ESC byte arms the pause; sequences that merely begin with ESC are
  // sent in one piece and need none.
  escPending_ = bytes == "\x1b";
  escSentAt_ = Clock::now();
}

void TerminalSession::type(std::string_view utf8) { writeKeyboard(utf8); }

void TerminalSession::press(Key key, int times) {
  // The bytes are asked for anew at each repetition, as writeKeyboard may take in output that
  // changes the state of screen_.
  for (int i = 0; i < times; ++i) writeKeyboard(screen_.keyBytes(key));
}

void TerminalSession::pressCtrl(char letter) {
  unsigned char c = static_cast<unsigned char>(letter);
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (c < '@' || c > '_') {
    ADD_FAILURE() << "no control code for '" << letter << "'";
    return;
  }
  // Keeps the low five bits: 'c' becomes 'C' (0x43) and then 0x03. The accepted range '@' to '_'
  // gives 0 to 31, and '[' gives ESC itself, which arms the pause in writeKeyboard.
  char code = static_cast<char>(c & 0x1F);
  // The explicit length matters for '@', whose code is a zero byte and would read as an empty C
  // string.
  writeKeyboard(std::string_view(&code, 1));
}

void TerminalSession::pressAlt(char letter) {
  const char bytes[2] = {'\x1b', letter};
  writeKeyboard(std::string_view(bytes, 2));
}

void TerminalSession::sendBytes(std::string_view bytes) { writeKeyboard(bytes); }

void TerminalSession::writeStdin(std::string_view bytes) {
  if (!child_.hasStdinPipe()) {
    ADD_FAILURE() << "standard input is not a pipe (set stdinPipe)";
    return;
  }
  // Bypasses writeKeyboard, so no pause follows an ESC sent this way and escPending_ stays as it
  // was.
  write(Stream::standardInput, bytes, "standard input");
}

void TerminalSession::resize(int columns, int rows) {
  // The emulator changes first, so that it already has the new size when the program redraws for
  // it.
  screen_.resize(columns, rows);
  child_.resizeTerminal(columns, rows);
}

std::string TerminalSession::outputSince(std::size_t mark) const {
  // A mark past the end gives an empty string, where substr would throw.
  return mark >= output_.size() ? std::string() : output_.substr(mark);
}

std::string TerminalSession::dump() const {
  std::ostringstream s;
  Position c = cursor();
  s << "screen " << columns() << "x" << rows() << ", cursor at column " << c.column << ", row " << c.row
    << (cursorVisible() ? "" : " (hidden)") << "; program " << child_.status().describe() << "\n";
  s << screen_.picture();
  constexpr std::size_t tail = 400;
  std::string_view out = output_;
  // Cut before escaping, so the limit counts raw bytes and the printed text can be longer.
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
    unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '\r': s += "\\r"; break;
      case '\n': s += "\\n"; break;
      case '\t': s += "\\t"; break;
      case '\\': s += "\\\\"; break;
      case '"': s += "\\\""; break;
      default:
        // Works on single bytes, so UTF-8 text is escaped too: "ä" comes out as \xc3\xa4. The
        // unsigned copy is needed because a negative char would fall under 0x20 and print with
        // leading ff digits.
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
