// The failure end of a program: the run-time error report with the code
// location, and the error number as exit code.
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

// Ends with "Runtime error NNN at XXXX:XXXX." on standard output (on the
// screen or standard error when that has gone) and the code as exit code.
// The location is that of the caller.
[[noreturn]] void stopWithError(int code);
// The same with the location given: checking operations pass the place in
// the tool that called them (CONSOLE_RETURN_ADDRESS(), base/return_address.h).
[[noreturn]] void stopWithErrorAt(int code, const void* location);

// The file that a failure is about, for the line that names it in a run
// from a script: a name (code page 437, as typed), or a standard stream.
struct FailedFile {
  enum Kind : unsigned char { named, standardInput, standardOutput };
  Kind kind = named;
  std::string_view name;
  // Instead of the error number's words (error_reasons.h), when the
  // failure has a reason of its own.
  const char* reason = nullptr;
};
[[noreturn]] void stopWithErrorAt(int code, const void* location, const FailedFile& file);
// At the caller.
[[noreturn]] void stopWithError(int code, const FailedFile& file);

// Runs from scripts: from here on a failure goes to standard error, as one
// German line "tool: FILE: reason" and then the report's line, so that
// standard output holds only what the tool wrote there. tool stays valid
// for the life of the process.
void reportFailuresOnStandardError(const char* tool);
// Standard output is the file being read: from here on nothing goes there,
// neither the screen's lines (without a terminal) nor the failure report,
// which goes to the screen or to standard error instead.
void keepOffStandardOutput();

// Whether that was asked for: then the break key's "^C" goes there too.
bool reportsOnStandardError();

// The same two lines for a tool whose output failed outside the console:
// into lines (room for failureLinesCapacity bytes), returning their length.
constexpr std::size_t failureLinesCapacity = 1200;
std::size_t failureLines(char* lines, const char* tool, int code, const void* location, const FailedFile& file);

}  // namespace console
