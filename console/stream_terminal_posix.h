// The Terminal on plain standard streams, where the process has no terminal
// (cron, CI, a pipe): keys come from standard input, a line end is Enter and
// every key after the end of the input is Enter; the screen goes to standard
// output as the plain lines that leave it. A standard stream that fails
// ends the program with the failure report (streamFailure).
#pragma once

#include <string>

#include "console/descriptor_terminal_posix.h"
#include "console/screen.h"

namespace console {

class StreamTerminal final : public DescriptorTerminal {
 public:
  void start(Screen& screen) override;
  void present(const Screen& screen) override;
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

  bool afterCarriageReturn_ = false;
  int outputError_ = 0;  // the errno of the write to standard output that failed
  bool finished_ = false;  // the rows left on the screen have been written
  Screen shown_;  // the screen as last presented
  std::string lines_;
};

}  // namespace console
