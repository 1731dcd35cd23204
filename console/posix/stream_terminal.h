// The StreamTerminal on the standard descriptors: keys read from standard
// input one byte at a time, the lines written to standard output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/posix/descriptor_terminal.h"
#include "console/screen/screen.h"
#include "console/terminal/stream_terminal.h"

namespace console {

class PosixStreamTerminal final : public DescriptorTerminal, public StreamTerminal {
 public:
  void start(Screen& screen) override;
  void discardKeys() override { forgetKeys(); }

 private:
  bool readInput() override;
  void takeEvents(bool) override;
  uint16_t writeBlock(const char* bytes, size_t count) override;
  uint16_t inputFailure() override;

  // Bytes written to standard output after its last line end.
  size_t pastLineEnd_ = 0;
};

}  // namespace console
