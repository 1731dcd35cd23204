// The Terminal on plain standard streams, where the process has no terminal
// (cron, CI, a pipe): keys come from standard input, a line end is Enter and
// every key after the end of the input is Enter; the screen goes to standard
// output as the plain lines that leave it. A standard stream that fails
// ends the program with the failure report (streamFailure).
#pragma once

#include <string>

#include "console/descriptor_terminal_posix.h"
#include "console/line_renderer.h"
#include "console/screen.h"

namespace console {

class StreamTerminal final : public DescriptorTerminal {
 public:
  void start(Screen& screen) override;
  // The rows that left the screen since the last present, kept until a
  // large block is full or flush.
  void present(const Screen& screen) override;
  void flush() override;
  // Every row is written as it leaves, so every write operation is presented.
  int frameMilliseconds() override { return 0; }
  // Ctrl-Z is a byte like any other here.
  void setCtrlZSuspends(bool) override {}
  void discardKeys() override { forgetKeys(); }
  // Standard output is where the screen goes; standard input is no keyboard
  // to type lines at, and no file is the console.
  bool standardOutputIsConsole() override { return true; }
  bool standardInputIsConsole() override { return false; }
  bool isConsole(FileHandle) override { return false; }
  uint16_t streamFailure() override;
  void finishScreen() override;
  [[noreturn]] void endProcess(int code) override;

 private:
  bool readInput() override;
  void takeEvents(bool) override;
  void send(const std::string& bytes);

  // Lines go out in blocks of about this many bytes.
  static constexpr size_t blockSize = 64 * 1024;

  bool afterCarriageReturn_ = false;
  int outputError_ = 0;  // the errno of the write to standard output that failed
  bool finished_ = false;  // the rows left on the screen have been written
  LinesWritten written_;
  std::string lines_;  // rendered and not yet sent
  const Screen* screen_ = nullptr;  // the screen as last presented, for the end
};

}  // namespace console
