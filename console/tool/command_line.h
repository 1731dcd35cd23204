// What the command lines of both tools share: the options, the exit codes of
// a run with arguments, the one-line refusal of a wrong argument, and the
// last check that standard output took everything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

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

// A tool as its command line shows it.
struct ToolTexts {
  const char* name;
  std::string_view usage;  // for -h and --help
  const char* version;     // for -V and --version, after the name
  // Whether an argument that begins with '-' is an operand all the same (a
  // negative reading); null: only "-" alone is.
  bool (*isOperand)(std::string_view argument) = nullptr;
};

// argv[1] to argv[argc - 1] read. finished: the run has nothing more to do
// (the usage or the version written to out, or an argument refused on
// err), with code as its exit code. Otherwise the operands, in order.
struct CommandLine {
  static constexpr int maxOperands = 8;  // kept; more are only counted
  bool finished = false;
  int code = 0;
  int operandCount = 0;
  const char* operands[maxOperands] = {};
};

// The rules of both tools: "-h" or "--help", "-V" or "--version" stand
// alone; "--" ends the options, so that every argument after it is an
// operand; before it, any other argument that begins with '-' (and is not
// an operand by tool.isOperand) is an unknown option. From here on a
// reader of standard output that has gone makes a write fail, never ends
// the process by a signal.
CommandLine readCommandLine(const ToolTexts& tool, int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// "tool: " and the message (printf's format and arguments) on one line,
// then the usage hint, on err; returns wrongArgumentCode. Arguments in the
// message go through shown() (shown_text.h).
[[gnu::format(CONSOLE_PRINTF_FORMAT, 3, 4)]] int refuseArguments(const char* tool, std::FILE* err, const char* format,
                                                                 ...);

// 0 when everything written to out has reached it; otherwise the failure's
// two lines on err (failure_report.h: standard output, the report at the
// caller) and the error number: failed, that of the tool's own writes that
// failed (process.h), or writeFailedCode for the stream's.
int finishOutput(const char* tool, std::FILE* out, std::FILE* err, uint16_t failed = 0);

}  // namespace console
