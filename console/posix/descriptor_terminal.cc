#include "console/posix/descriptor_terminal.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include <algorithm>

#include "console/keys/keys.h"
#include "console/posix/fd_io.h"
#include "console/posix/signals.h"

namespace console {

void DescriptorTerminal::startInput(int descriptor, InputEnd end) {
  inputFd_ = descriptor;
  inputEnd_ = end;
  started_ = true;
  stopLatch_ = endingLatch();
}

int64_t DescriptorTerminal::nowMilliseconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int64_t DescriptorTerminal::milliseconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int DescriptorTerminal::readArrived(uint8_t* bytes, int room) {
  if (inputEnded_ || room <= 0) return 0;
  const IoResult r = readSome(inputFd_, bytes, static_cast<size_t>(room));
  if (r.status == IoResult::nothing) return 0;
  if (r.status != IoResult::done) {
    inputEnded_ = true;
    if (r.status == IoResult::failed) {
      inputError_ = r.error;
      streamFailed_ = true;
    }
    inputGone();
    return 0;
  }
  lastByteAt_ = nowMilliseconds();
  return static_cast<int>(r.count);
}

void DescriptorTerminal::awaitCursorReport(int64_t until) {
  decoder_.awaitingCursorReport = true;
  cursorReportDeadline_ = until;
}

bool DescriptorTerminal::cursorReportMayCome() const {
  return decoder_.awaitingCursorReport && nowMilliseconds() < cursorReportDeadline_;
}

// The keys read meanwhile are the program's, which is ending: nothing of
// them goes to the shell that a key would not have gone to anyway.
void DescriptorTerminal::dropOwedCursorReport() {
  while (cursorReportMayCome() && !inputEnded_) {
    const int64_t left = cursorReportDeadline_ - nowMilliseconds();
    if (inputReady(static_cast<int>(left)) && !readInput()) break;
    Key k;
    while (decode(k) == Decoded::key) {
    }
  }
}

void DescriptorTerminal::queue(Key k) {
  if (queuedCount_ == queueCapacity) return;
  queued_[(queueHead_ + queuedCount_++) % queueCapacity] = k;
}

void DescriptorTerminal::forgetKeys() {
  clearDecoder(decoder_);
  queuedCount_ = 0;
}

Decoded DescriptorTerminal::decode(Key& key) {
  const bool timedOut = inputEnded_ || nowMilliseconds() - lastByteAt_ >= escapeTimeoutMilliseconds;
  return decodeKey(decoder_, timedOut, key);
}

void DescriptorTerminal::inputGone() {
  if (inputEnd_ == InputEnd::hangUp) noteTerminalLost();
}

bool DescriptorTerminal::inputReady(int timeout) {
  if (inputEnded_) return true;
  const int wakeFd = wakeDescriptor();
  struct pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  // Interrupted or woken by a handler: false, and the caller looks at the flags.
  const bool ready = poll(fds, wakeFd >= 0 ? 2 : 1, timeout) > 0 && fds[0].revents != 0;
  // A terminal that hangs up holds nothing more, unlike a pipe whose writer
  // has gone, which is read to its end.
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) inputGone();
  return ready;
}

int DescriptorTerminal::heldBytesTimeout() const {
  if (decoder_.length == 0 && decoder_.skipping == KeyDecoder::Skipping::nothing) return -1;
  return static_cast<int>(std::max<int64_t>(1, lastByteAt_ + escapeTimeoutMilliseconds - nowMilliseconds()));
}

// Looks without taking: a key that only ends a wait stays in the input for
// whoever reads it next (the shell, after the program ends). Only while a
// cursor position report may still come is input read, so that the report
// is not taken for a key.
bool DescriptorTerminal::keyWaiting() {
  if (breakNoted() || queuedCount_ > 0) return true;
  if (!started_) return false;
  takeEvents(true);
  for (;;) {
    Key k;
    if (decode(k) == Decoded::key) {
      queue(k);
      return true;
    }
    if (inputEnded_) return true;  // every key from now on is Enter
    if (!cursorReportMayCome()) return inputReady(0);
    if (!inputReady(0) || !readInput()) return inputEnded_;
  }
}

void DescriptorTerminal::waitForKey() {
  if (!started_) return;
  // poll wakes on input and on the handlers' self-pipe (break, resize, resume);
  // a partial sequence held back (a lone Esc) becomes a key at the Esc timeout.
  while (!keyWaiting() && endingSignalNoted() == 0) inputReady(heldBytesTimeout());
}

KeyRead DescriptorTerminal::readKey() {
  auto deliver = [](Key k) -> KeyRead {
    if (k.code == keys::ctrlC && k.scan == 0) {  // Ctrl-C as a byte: where no signal carries it
      noteEnding();
      return {true, {}};
    }
    return {false, k};
  };
  constexpr KeyRead enter = {false, {keys::enter, 0}};
  for (;;) {
    // The wake-ups taken before the notes are looked at: one that comes
    // later ends the wait below.
    if (started_) takeEvents(true);
    if (takeBreakNote()) return {true, {}};
    if (endingSignalNoted() != 0) return {};
    if (queuedCount_ > 0) {
      Key k = queued_[queueHead_];
      queueHead_ = (queueHead_ + 1) % queueCapacity;
      --queuedCount_;
      return deliver(k);
    }
    if (!started_) return enter;
    Key k;
    const Decoded d = decode(k);
    if (d == Decoded::key) return deliver(k);
    if (inputEnded_) return enter;
    if (inputReady(d == Decoded::needMore ? heldBytesTimeout() : -1)) readInput();
  }
}

bool DescriptorTerminal::takeBreak() { return takeBreakNote(); }

int DescriptorTerminal::endingSignal() { return endingSignalNoted(); }

// The terminal is watched for a hang-up only (no events asked): keys typed
// meanwhile stay waiting without waking the wait.
bool DescriptorTerminal::waitForDescriptor(FileHandle file, bool writing, int timeout) {
  const int wakeFd = wakeDescriptor();
  const int watched = inputEnd_ == InputEnd::hangUp ? inputFd_ : -1;
  struct pollfd fds[3] = {{static_cast<int>(file), static_cast<short>(writing ? POLLOUT : POLLIN), 0},
                          {wakeFd, POLLIN, 0},
                          {watched, 0, 0}};
  const bool ready = poll(fds, 3, timeout) > 0 && fds[0].revents != 0;
  if (fds[2].revents != 0) inputGone();
  // A new size or a return from a suspend is shown while the file waits.
  if (fds[1].revents != 0) takeEvents(true);
  return ready;
}

void DescriptorTerminal::sleep(uint16_t milliseconds) {
  struct timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    ++until.tv_sec;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR && endingSignalNoted() == 0) {
  }
}

}  // namespace console
