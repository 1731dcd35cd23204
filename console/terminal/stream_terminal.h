// The Terminal on plain standard streams, where the process has no terminal
// or console (cron, a service, CI, a pipe): keys come from standard input, a
// line end is Enter and every key after the end of the input is Enter; the
// screen goes to standard output as the plain lines that leave it. A
// standard stream that fails ends the program with the failure report
// (streamFailure). Each system's terminal adds how keys are read and how a
// block is written; no system calls here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/keys/key_decoder.h"
#include "console/screen/line_renderer.h"
#include "console/screen/screen.h"
#include "console/terminal/terminal.h"

namespace console {

// Virtual: on POSIX the key side comes from DescriptorTerminal, itself a
// Terminal, and both halves must be one.
class StreamTerminal : public virtual Terminal {
 public:
  // The rows that left the screen since the last present, kept until a
  // large block is full or flush.
  void present(const Screen& screen) override;
  void flush() override;
  // Every row is written as it leaves, so every write operation is presented.
  int frameMilliseconds() override { return 0; }
  bool showsLeavingRowsOnly() override { return true; }
  // Ctrl-Z is a byte like any other here.
  void setCtrlZSuspends(bool) override {}
  // Standard output is where the screen goes; standard input is no keyboard
  // to type lines at, and no file is the console.
  bool standardOutputIsConsole() override { return true; }
  bool standardInputIsConsole() override { return false; }
  bool isConsole(FileHandle) override { return false; }
  uint16_t streamFailure() override;
  bool inputFailed() override { return outputError_ == 0 && inputFailure() != 0; }
  void dropStandardOutput() override;
  void finishScreen() override;
  [[noreturn]] void endProcess(int code) override;

 protected:
  // The screen's lines go out from here on, starting with what is on it.
  void startLines(Screen& screen);
  // Feeds a byte read from standard input to the decoder as a key: a line
  // feed is Enter, except after a carriage return, whose Enter it was.
  void feedByte(KeyDecoder& decoder, uint8_t byte);

  // Writes the block to standard output in full; the failure report's
  // error number when that failed, else 0.
  virtual uint16_t writeBlock(const char* bytes, size_t count) = 0;
  // The error number with which reading standard input failed, else 0.
  virtual uint16_t inputFailure() = 0;

 private:
  // Lines go out in blocks of about this many bytes.
  static constexpr size_t blockSize = 64 * 1024;

  bool afterCarriageReturn_ = false;
  uint16_t outputError_ = 0;  // of the write to standard output that failed
  bool finished_ = false;     // the rows left on the screen have been written
  LinesWritten written_;
  std::string lines_;               // rendered and not yet sent
  const Screen* screen_ = nullptr;  // the screen as last presented, for the end
};

}  // namespace console
