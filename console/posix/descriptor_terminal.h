// What both POSIX terminals share: keys read from a descriptor through the
// key decoder, keys decoded ahead kept in order, the Esc timeout, the break
// key, and waits that the wake-up pipe ends. A terminal built on it says
// how bytes are read and what a wake-up means to it.
#pragma once

#include <cstdint>

#include "console/keys/key_decoder.h"
#include "console/terminal/terminal.h"

namespace console {

// Virtual, so that the stream terminal can be a StreamTerminal as well.
class DescriptorTerminal : public virtual Terminal {
 public:
  bool keyWaiting() override;
  void waitForKey() override;
  KeyRead readKey() override;
  bool takeBreak() override;
  int endingSignal() override;
  bool waitForDescriptor(FileHandle file, bool writing, int timeout) override;
  void sleep(uint16_t milliseconds) override;
  // The coarse monotonic clock: a read costs no system call, and its few
  // milliseconds of resolution are finer than a frame.
  int64_t milliseconds() override;

 protected:
  // What the end of the input is. A stream's: every key from then on is
  // Enter. The terminal's own (its end, a failure, a hang-up): the terminal
  // is lost, which ends the program as SIGHUP does, and never a key.
  enum class InputEnd : unsigned char { enter, hangUp };

  // Keys come from the descriptor from now on.
  void startInput(int descriptor, InputEnd end);
  // Whether input has started: a second start does nothing.
  bool started() const { return started_; }

  // Reads what has arrived into the decoder; false when nothing could be.
  virtual bool readInput() = 0;
  // Acts on what the handlers noted (a new size, a return from a suspend);
  // repaint: show the screen again now, as a key is awaited.
  virtual void takeEvents(bool repaint) = 0;

  // Reads up to room bytes of what has arrived; how many came, 0 for none.
  // The end of the input, or a failure, ends it for good, as InputEnd says.
  // The failure's errno stays in inputError_.
  int readArrived(uint8_t* bytes, int room);
  // The next key from the decoder, the Esc timeout applied.
  Decoded decode(Key& key);
  // Whether input has arrived, waiting at most timeout milliseconds (-1:
  // until it does); a handler's wake-up ends the wait early with false. A
  // hang-up counts as input, for the read that follows to find the end; on
  // the terminal it is the terminal lost at once.
  bool inputReady(int timeout);
  // Keeps a key decoded before it was asked for, in order.
  void queue(Key k);
  // Forgets every key held, decoded or not.
  void forgetKeys();
  // A cursor position report is owed: whenever it comes it is taken as
  // such, never as keys. Until then (milliseconds on nowMilliseconds'
  // clock) it may still come, and a look for a key reads the input, so
  // that the report does not pass for a key waiting.
  void awaitCursorReport(int64_t until);
  bool cursorReportMayCome() const;
  // Before the terminal is given back: a report that may still come is
  // read and dropped (at most until then), so that the shell never gets it.
  void dropOwedCursorReport();

  static int64_t nowMilliseconds();

  KeyDecoder decoder_;
  bool inputEnded_ = false;
  int inputError_ = 0;

 private:
  // How long poll may wait before the bytes held in the decoder time out; -1
  // when none are held.
  int heldBytesTimeout() const;

  // Notes the terminal lost when the end of the input is that.
  void inputGone();

  bool started_ = false;
  int inputFd_ = -1;
  InputEnd inputEnd_ = InputEnd::enter;
  int64_t lastByteAt_ = 0;
  int64_t cursorReportDeadline_ = 0;
  // Keys decoded before they were asked for: typed ahead of the cursor
  // position report, or found by keyWaiting. As many as the terminal's
  // input buffer can hold, so that no type-ahead is lost.
  static constexpr int queueCapacity = 4096;
  Key queued_[queueCapacity];
  int queueHead_ = 0;
  int queuedCount_ = 0;
};

}  // namespace console
