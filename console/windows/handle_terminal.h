// What both Windows terminals share: keys from an input handle, those read
// before they were asked for kept in order, Ctrl-C read as a key taken for
// the break key, waits that the break key ends, the clock and the sleep. A
// terminal built on it says how its input gives keys.
#pragma once

#include <windows.h>

#include <cstdint>

#include "console/terminal/terminal.h"

namespace console {

// Virtual, so that the stream terminal can be a StreamTerminal as well.
class HandleTerminal : public virtual Terminal {
 public:
  int64_t milliseconds() override { return static_cast<int64_t>(GetTickCount64()); }
  bool keyWaiting() override;
  KeyRead readKey() override;
  void waitForKey() override;
  bool takeBreak() override;
  // No signal asks a Windows program to end: a closing console ends it
  // after its handler has given the console back.
  int endingSignal() override { return 0; }
  bool waitForDescriptor(FileHandle file, bool writing, int timeout) override;
  void sleep(uint16_t milliseconds) override { Sleep(milliseconds); }

 protected:
  // Keys come from the handle from now on, the break key armed.
  void startInput(HANDLE input);
  // Whether input has started: before, every key read is Enter.
  bool started() const { return started_; }
  HANDLE input() const { return input_; }

  // Whether a key is there to be read, once none is kept; takes what input
  // is there without waiting, keeping the keys it gives.
  virtual bool keyArrived() = 0;
  // Takes more input, waiting for it where need be, keeping the keys it
  // gives; false when the input has ended, and every key from then on is
  // Enter.
  virtual bool readInput() = 0;

  // Keeps a key read before it was asked for, times over, in order.
  void keep(Key k, int times = 1);
  // Forgets every key kept.
  void forgetKeys() { queuedCount_ = 0; }
  // Until input arrives or the break key is pressed.
  void waitForInput();

 private:
  bool started_ = false;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  // As many keys as one read of console events can give with their repeat
  // counts.
  static constexpr int queueCapacity = 4096;
  Key queued_[queueCapacity];
  int queueHead_ = 0;
  int queuedCount_ = 0;
};

}  // namespace console
