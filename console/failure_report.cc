#include "console/failure_report.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/base/return_address.h"
#include "console/console_state.h"
#include "console/numbers/number_text.h"
#include "console/system/error_reasons.h"
#include "console/system/process.h"
#include "console/text/cp437.h"
#include "console/text/shown_text.h"

namespace console {

namespace {

// The tool that reports on standard error, or null.
const char* scriptTool = nullptr;
// Standard output is the file being read.
bool standardOutputKeptOff = false;

void appendHex4(char*& out, uint32_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = digits[(v >> shift) & 0xF];
}

void append(char*& out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  out += text.size();
}

// "Runtime error NNN at XXXX:XXXX." and lineEnd.
std::size_t reportLine(char* report, int code, const void* location, std::string_view lineEnd) {
  const uintptr_t offset = imageOffset(location);
  char* out = report;
  append(out, "Runtime error ");
  putDigits(out, static_cast<unsigned>(code) % 1000, 3);
  out += 3;
  append(out, " at ");
  appendHex4(out, static_cast<uint32_t>(offset >> 16) & 0xFFFF);
  *out++ = ':';
  appendHex4(out, static_cast<uint32_t>(offset) & 0xFFFF);
  *out++ = '.';
  append(out, lineEnd);
  return static_cast<std::size_t>(out - report);
}

}  // namespace

std::size_t failureLines(char* lines, const char* tool, int code, const void* location, const FailedFile& file) {
  char* out = lines;
  append(out, tool);
  append(out, ": ");
  if (file.kind == FailedFile::named) {
    // Back in the UTF-8 that named the file to the system.
    char utf8[3 * 255];
    const int length = cp437ToUtf8(file.name.substr(0, 255), utf8, sizeof utf8);
    append(out, shown({utf8, length < 0 ? 0 : static_cast<std::size_t>(length)}).view());
  } else {
    append(out, file.kind == FailedFile::standardInput ? "Standardeingabe" : "Standardausgabe");
  }
  append(out, ": ");
  append(out, file.reason != nullptr ? file.reason : errorReason(static_cast<uint16_t>(code)));
  append(out, "\n");
  return static_cast<std::size_t>(out - lines) + reportLine(out, code, location, "\n");
}

void reportFailuresOnStandardError(const char* tool) { scriptTool = tool; }

bool reportsOnStandardError() { return scriptTool != nullptr; }

void keepOffStandardOutput() {
  standardOutputKeptOff = true;
  currentTerminal().dropStandardOutput();
}

[[gnu::noinline]] void stopWithError(int code) { stopWithErrorAt(code, CONSOLE_RETURN_ADDRESS()); }

[[gnu::noinline]] void stopWithError(int code, const FailedFile& file) {
  stopWithErrorAt(code, CONSOLE_RETURN_ADDRESS(), file);
}

void stopWithErrorAt(int code, const void* location) { stopWithErrorAt(code, location, FailedFile{}); }

void stopWithErrorAt(int code, const void* location, const FailedFile& file) {
  // The files first: standard output may be one of them, and the report
  // comes after what they held.
  takeWayOut();
  // The break key is disarmed by now: a break pending does not turn the
  // report into a ^C and the exit code into 255.
  keepExitCodeOnBrokenPipe();
  Terminal& t = currentTerminal();
  showEverything();  // the screen first, as it stood when the failure came
  if (scriptTool != nullptr) {
    // Standard output gets the rest of what was written to it before.
    t.finishScreen();
    char lines[failureLinesCapacity];
    writeToStandardError({lines, failureLines(lines, scriptTool, code, location, file)});
    endProcess(code);
  }
  // The report reaches the user on standard output; when that is gone, on
  // the screen, or, when the screen is what has gone, on standard error.
  char report[64];
  const std::string_view text(report, reportLine(report, code, location, "\r\n"));
  bool reported = !t.standardOutputIsConsole() && !standardOutputKeptOff && writeToStandardOutput(text);
  if (!reported && t.streamFailure() == 0) {
    // Plain lines give it a line of its own, after a row left open (the
    // last row of free blocks); a screen shows it at the cursor.
    const ConsoleState& console = consoleState();
    if (console.leavingRowsOnly && console.screen.cursorColumn != 1) putBytes("\r\n");
    putBytes(text);
    showEverything();
    reported = t.streamFailure() == 0;
  }
  if (!reported) writeToStandardError(text);
  endProcess(code);
}

}  // namespace console
