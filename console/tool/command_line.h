// What the command lines of both tools share: the exit codes of a run with
// arguments, the one-line refusal of a wrong argument, and the last check
// that standard output took everything.
#pragma once

#include <cstdio>

namespace console {

// A wrong argument (or, in ratix, readings that the entry screen would end on).
constexpr int wrongArgumentCode = 2;
// The tools' number for a write that does not reach its file.
constexpr int writeFailedCode = 101;

// The printf that the C library in use has: with mingw-w64, its own C99
// one (the Windows build asks for it), not the system's older one.
#ifdef __MINGW_PRINTF_FORMAT
#define CONSOLE_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define CONSOLE_PRINTF_FORMAT printf
#endif

// "tool: " and the message (printf's format and arguments) on one line,
// then the usage hint, on err; returns wrongArgumentCode.
[[gnu::format(CONSOLE_PRINTF_FORMAT, 3, 4)]] int refuseArguments(const char* tool, std::FILE* err, const char* format, ...);

// 0 when everything written to out has reached it; otherwise one line on
// err and writeFailedCode.
int finishOutput(const char* tool, std::FILE* out, std::FILE* err);

}  // namespace console
