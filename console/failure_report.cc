#include "console/failure_report.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/console_state.h"
#include "console/process.h"
#include "console/text/return_address.h"

namespace console {

namespace {

void appendHex4(char*& out, uint32_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = digits[(v >> shift) & 0xF];
}

}  // namespace

[[gnu::noinline]] void stopWithError(int code) { stopWithErrorAt(code, CONSOLE_RETURN_ADDRESS()); }

void stopWithErrorAt(int code, const void* location) {
  const uintptr_t offset = imageOffset(location);
  char report[64];
  char* out = report;
  const char prefix[] = "Runtime error ";
  std::memcpy(out, prefix, sizeof prefix - 1);
  out += sizeof prefix - 1;
  unsigned number = static_cast<unsigned>(code) % 1000;
  *out++ = static_cast<char>('0' + number / 100);
  *out++ = static_cast<char>('0' + number / 10 % 10);
  *out++ = static_cast<char>('0' + number % 10);
  std::memcpy(out, " at ", 4);
  out += 4;
  appendHex4(out, static_cast<uint32_t>(offset >> 16) & 0xFFFF);
  *out++ = ':';
  appendHex4(out, static_cast<uint32_t>(offset) & 0xFFFF);
  std::memcpy(out, ".\r\n", 3);
  out += 3;
  std::string_view text(report, static_cast<size_t>(out - report));

  // The files first: standard output may be one of them, and the report
  // comes after what they held.
  takeWayOut();
  // The break key is disarmed by now: a break pending does not turn the
  // report into a ^C and the exit code into 255. The report reaches the
  // user on standard output; when that is gone, on the screen, or, when
  // the screen is what has gone, on standard error.
  keepExitCodeOnBrokenPipe();
  Terminal& t = currentTerminal();
  showEverything();  // the screen first, as it stood when the failure came
  bool reported = !t.standardOutputIsConsole() && writeToStandardOutput(text);
  if (!reported && t.streamFailure() == 0) {
    putBytes(text);
    showEverything();
    reported = t.streamFailure() == 0;
  }
  if (!reported) writeToStandardError(text);
  endProcess(code);
}

}  // namespace console
