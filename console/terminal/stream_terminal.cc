#include "console/terminal/stream_terminal.h"

#include <cstdlib>

#include "console/keys/keys.h"
#include "console/system/error_numbers.h"

namespace console {

void StreamTerminal::startLines(Screen& screen) {
  written_ = {screen.firstRow, screen.clearCount};
  screen_ = &screen;
  lines_.reserve(blockSize + screenRows * screenColumns * 4);
}

void StreamTerminal::feedByte(KeyDecoder& decoder, uint8_t byte) {
  const bool lineFeedAfterReturn = byte == keys::lineFeed && afterCarriageReturn_;
  afterCarriageReturn_ = byte == keys::enter;
  if (lineFeedAfterReturn) return;
  if (byte == keys::lineFeed) byte = keys::enter;
  feedDecoder(decoder, &byte, 1);
}

uint16_t StreamTerminal::streamFailure() {
  if (outputError_ != 0) return outputError_;
  // A keyboard that fails, unlike one that ends, must not pass for Enter
  // after Enter: a name typed half would name another file.
  return inputFailure();
}

void StreamTerminal::present(const Screen& screen) {
  screen_ = &screen;
  renderLeavingRows(screen, written_, lines_);
  if (lines_.size() >= blockSize) flush();
}

// A standard output that fails (a reader that has gone, a full disk) takes
// nothing more: the console ends the program with the failure report, which
// then goes to standard error.
void StreamTerminal::flush() {
  if (lines_.empty()) return;
  if (outputError_ == 0) outputError_ = writeBlock(lines_.data(), lines_.size());
  if (outputError_ != 0) streamFailed_ = true;
  lines_.clear();
}

void StreamTerminal::dropStandardOutput() {
  lines_.clear();
  outputError_ = accessDenied;
  streamFailed_ = true;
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
