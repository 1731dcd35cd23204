#include "console/posix/stream_terminal.h"

#include <unistd.h>

#include "console/posix/errors.h"
#include "console/posix/fd_io.h"
#include "console/posix/signals.h"
#include "console/system/file_io.h"

namespace console {

void PosixStreamTerminal::start(Screen& screen) {
  if (started()) return;
  startLines(screen);
  openWakePipe();
  armStopSignals();
  startInput(STDIN_FILENO, InputEnd::enter);
}

// A regular file keeps the whole lines that went.
uint16_t PosixStreamTerminal::writeBlock(const char* bytes, size_t count) {
  const IoResult r = writeAll(STDOUT_FILENO, bytes, count, frameWaitLimit);
  pastLineEnd_ = pastLastLineFeed(bytes, r.count, pastLineEnd_);
  if (r.status != IoResult::failed) return 0;
  cutBack(STDOUT_FILENO, pastLineEnd_);
  return writingErrorNumber(r.error);
}

uint16_t PosixStreamTerminal::inputFailure() { return inputError_ != 0 ? readingErrorNumber(inputError_) : 0; }

void PosixStreamTerminal::takeEvents(bool) { drainWakeUps(); }

// One byte per read, so that nothing beyond a key is taken from what a text
// file on the same stream may read next.
bool PosixStreamTerminal::readInput() {
  uint8_t b;
  if (decoderSpace(decoder_) < 1 || readArrived(&b, 1) == 0) return false;
  feedByte(decoder_, b);
  return true;
}

}  // namespace console
