#include "console/stream_terminal_posix.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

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
  armBreakKey();
  startInput(STDIN_FILENO);
}

// Without a terminal the program is a filter: a reader that has gone ends it
// as it ends any filter, by SIGPIPE's disposition (ignored once the failure
// report is under way). Any other failure loses the lines: console output
// never fails.
void StreamTerminal::send(const std::string& bytes) {
  const IoResult r = writeAll(STDOUT_FILENO, bytes.data(), bytes.size(), frameWaitLimit);
  if (r.status == IoResult::failed && r.error == EPIPE) raise(SIGPIPE);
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

void StreamTerminal::endProcess(int code) {
  if (screen_ != nullptr) {
    renderLeavingRows(*screen_, written_, lines_);
    renderRemainingRows(*screen_, lines_);
  }
  flush();
  std::exit(code);
}

}  // namespace console
