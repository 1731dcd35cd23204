// The StreamTerminal on the standard handles: keys from standard input
// through the key decoder, the lines written to standard output.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "console/windows/break_key.h"
#include "console/keys/key_decoder.h"
#include "console/screen/screen.h"
#include "console/terminal/stream_terminal.h"

namespace console {

class WindowsStreamTerminal final : public StreamTerminal {
 public:
  void start(Screen& screen) override;
  int64_t milliseconds() override { return static_cast<int64_t>(GetTickCount64()); }
  bool keyWaiting() override;
  KeyRead readKey() override;
  void waitForKey() override;
  bool takeBreak() override;
  int endingSignal() override { return 0; }
  bool waitForDescriptor(FileHandle file, bool writing, int timeout) override {
    return waitForFileOrBreak(file, writing, timeout);
  }
  void discardKeys() override {
    clearDecoder(decoder_);
    haveAhead_ = false;
  }
  void sleep(uint16_t milliseconds) override { Sleep(milliseconds); }

 private:
  // Whether a byte can be read without waiting (or the input has ended).
  bool byteReady();
  // One byte from standard input into the decoder, a line end as Enter;
  // so that nothing beyond a key is taken from what a text file on the same
  // stream may read next.
  void readByte();
  // The next key held, or none; a partial sequence counts as complete when
  // nothing more is ready.
  bool decoded(Key& key);
  uint16_t writeBlock(const char* bytes, size_t count) override;
  uint16_t inputFailure() override { return inputError_; }

  bool started_ = false;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  bool inputEnded_ = false;
  uint16_t inputError_ = 0;  // the error number of the read from standard input that failed
  KeyDecoder decoder_;
  Key ahead_;  // decoded by keyWaiting, not yet read
  bool haveAhead_ = false;
};

}  // namespace console
