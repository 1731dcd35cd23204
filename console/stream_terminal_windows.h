// The Terminal on plain standard streams, where the process has no console
// (a service, CI, pipes): keys come from standard input through the key
// decoder, a line end is Enter and every key after the end of the input is
// Enter; the screen goes to standard output as the plain lines that leave it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "console/break_key_windows.h"
#include "console/key_decoder.h"
#include "console/line_renderer.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace console {

class StreamTerminal final : public Terminal {
 public:
  void start(Screen& screen) override;
  // The rows that left the screen since the last present, kept until a
  // large block is full or flush.
  void present(const Screen& screen) override;
  void flush() override;
  // Every row is written as it leaves, so every write operation is presented.
  int frameMilliseconds() override { return 0; }
  int64_t milliseconds() override { return static_cast<int64_t>(GetTickCount64()); }
  bool keyWaiting() override;
  KeyRead readKey() override;
  void waitForKey() override;
  bool takeBreak() override;
  int endingSignal() override { return 0; }
  // A standard stream that fails ends the program with the failure report.
  uint16_t streamFailure() override;
  bool waitForDescriptor(FileHandle file, bool writing, int timeout) override {
    return waitForFileOrBreak(file, writing, timeout);
  }
  void setCtrlZSuspends(bool) override {}
  void discardKeys() override {
    clearDecoder(decoder_);
    haveAhead_ = false;
  }
  void sleep(uint16_t milliseconds) override { Sleep(milliseconds); }
  // Standard output is where the screen goes; standard input is no keyboard
  // to type lines at, and no file is the console.
  bool standardOutputIsConsole() override { return true; }
  bool standardInputIsConsole() override { return false; }
  bool isConsole(FileHandle) override { return false; }
  void finishScreen() override;
  [[noreturn]] void endProcess(int code) override;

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
  void send(const std::string& bytes);

  bool started_ = false;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  bool inputEnded_ = false;
  uint16_t outputError_ = 0;  // the error number of the write to standard output that failed
  uint16_t inputError_ = 0;   // ... of the read from standard input
  bool finished_ = false;     // the rows left on the screen have been written
  bool afterCarriageReturn_ = false;
  KeyDecoder decoder_;
  Key ahead_;  // decoded by keyWaiting, not yet read
  bool haveAhead_ = false;
  // Lines go out in blocks of about this many bytes.
  static constexpr size_t blockSize = 64 * 1024;
  LinesWritten written_;
  std::string lines_;  // rendered and not yet sent
  const Screen* screen_ = nullptr;  // the screen as last presented, for the end
};

}  // namespace console
