#include "console/stream_terminal_posix.h"

#include <unistd.h>

#include <cstdlib>

#include "console/error_numbers_posix.h"
#include "console/fd_io_posix.h"
#include "console/keys.h"
#include "console/line_renderer.h"
#include "console/terminal_device_posix.h"

namespace console {

void StreamTerminal::start(Screen& screen) {
  if (started()) return;
  written_ = {screen.firstRow, screen.clearCount};
  screen_ = &screen;
  lines_.reserve(blockSize + screenRows * screenColumns * 4);
  openWakePipe();
  armStopSignals();
  startInput(STDIN_FILENO);
}

// A standard output that fails (a reader that has gone, a full disk) takes
// nothing more: the console ends the program with the failure report, which
// then goes to standard error.
void StreamTerminal::send(const std::string& bytes) {
  if (outputError_ != 0) return;
  const IoResult r = writeAll(STDOUT_FILENO, bytes.data(), bytes.size(), frameWaitLimit);
  if (r.status == IoResult::failed) outputError_ = r.error;
}

uint16_t StreamTerminal::streamFailure() {
  if (outputError_ != 0) return writingErrorNumber(outputError_);
  // A keyboard that fails, unlike one that ends, must not pass for Enter
  // after Enter: a name typed half would name another file.
  if (inputError_ != 0) return readingErrorNumber(inputError_);
  return 0;
}

void StreamTerminal::present(const Screen& screen) {
  screen_ = &screen;
  renderLeavingRows(screen, written_, lines_);
  if (lines_.size() >= blockSize) flush();
}

void StreamTerminal::flush() {
  if (lines_.empty()) return;
  send(lines_);
  lines_.clear();
}

void StreamTerminal::takeEvents(bool) { drainWakeUps(); }

// One byte per read, so that nothing beyond a key is taken from what a text
// file on the same stream may read next.
bool StreamTerminal::readInput() {
  uint8_t b;
  if (decoderSpace(decoder_) < 1 || readArrived(&b, 1) == 0) return false;
  const bool lineFeedAfterReturn = b == keys::lineFeed && afterCarriageReturn_;
  afterCarriageReturn_ = b == keys::enter;
  if (lineFeedAfterReturn) return true;
  if (b == keys::lineFeed) b = keys::enter;  // a line end is Enter
  feedDecoder(decoder_, &b, 1);
  return true;
}

void StreamTerminal::finishScreen() {
  if (finished_) return;
  finished_ = true;
  if (screen_ != nullptr) {
    renderLeavingRows(*screen_, written_, lines_);
    renderRemainingRows(*screen_, lines_);
  }
  flush();
}

void StreamTerminal::endProcess(int code) {
  finishScreen();
  std::exit(code);
}

}  // namespace console
