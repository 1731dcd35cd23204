// The failure end of a program: the run-time error report with the code
// location, and the error number as exit code.
#pragma once

namespace console {

// Ends with "Runtime error NNN at XXXX:XXXX." on standard output (on the
// screen or standard error when that has gone) and the code as exit code.
// The location is that of the caller.
[[noreturn]] void stopWithError(int code);
// The same with the location given: checking operations pass the place in
// the tool that called them (CONSOLE_RETURN_ADDRESS(), process.h).
[[noreturn]] void stopWithErrorAt(int code, const void* location);

}  // namespace console
