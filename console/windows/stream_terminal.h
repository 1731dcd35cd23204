// The StreamTerminal on the standard handles: keys from standard input
// through the key decoder, the lines written to standard output.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "console/keys/key_decoder.h"
#include "console/screen/screen.h"
#include "console/terminal/stream_terminal.h"
#include "console/windows/handle_terminal.h"

namespace console {

class WindowsStreamTerminal final : public HandleTerminal, public StreamTerminal {
 public:
  void start(Screen& screen) override;
  void discardKeys() override {
    clearDecoder(decoder_);
    forgetKeys();
  }

 private:
  bool keyArrived() override;
  bool readInput() override;
  // Whether a byte can be read without waiting (or the input has ended).
  bool byteReady();
  // One byte from standard input into the decoder, a line end as Enter;
  // so that nothing beyond a key is taken from what a text file on the same
  // stream may read next.
  void readByte();
  // The next key from the decoder, or none; a partial sequence counts as
  // complete when nothing more is ready.
  bool decoded(Key& key);
  // Keeps the next key from the decoder; false when it has none.
  bool keptDecoded();
  uint16_t writeBlock(const char* bytes, size_t count) override;
  uint16_t inputFailure() override { return inputError_; }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  bool inputEnded_ = false;
  uint16_t inputError_ = 0;  // the error number of the read from standard input that failed
  KeyDecoder decoder_;
};

}  // namespace console
