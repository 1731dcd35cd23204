/*
 * Turns a tool's arguments into operands or into a run that is already over, and gives that run
 * its exit code. Arguments are read left to right, and the first option or refusal ends the
 * reading. Usage and version text go through the same final check of standard output that reports
 * a failed write.
 */
#include "console/tool/command_line.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "console/base/return_address.h"
#include "console/failure_report.h"
#include "console/system/process.h"
#include "console/text/shown_text.h"

namespace console {

namespace {

// The size test comes first, so an empty argument is never indexed and "-" alone stays an operand.
bool isOption(const ToolTexts& tool, std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-') return false;
  return tool.isOperand == nullptr || !tool.isOperand(argument);
}

// Starts from a fresh CommandLine: operands gathered before the refusal are dropped and
// operandCount is 0.
CommandLine finishedWith(int code) {
  CommandLine line;
  line.finished = true;
  line.code = code;
  return line;
}

}  // namespace

CommandLine readCommandLine(const ToolTexts& tool, int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  keepExitCodeOnBrokenPipe();
  CommandLine line;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Only the first "--" is swallowed: "-- -- -h" yields the operands "--" and "-h".
    if (options && argument == "--") {
      options = false;
      continue;
    }
    if (options && isOption(tool, argument)) {
      const bool help = argument == "-h" || argument == "--help";
      const bool version = argument == "-V" || argument == "--version";
      if ((help || version) && argc != 2)
        return finishedWith(refuseArguments(tool.name, err, "%s steht allein", shown(argument).c_str()));
      // Written as the tools write their lines, so that a failure has its
      // own number (105 for a standard output open for reading only).
      if (help) return finishedWith(finishOutput(tool.name, out, err, writeThrough(out, tool.usage)));
      if (version) {
        char text[128];
        const int length = std::snprintf(text, sizeof text, "%s %s\n", tool.name, tool.version);
        const std::string_view line(text, length < 0 ? 0 : static_cast<std::size_t>(length));
        return finishedWith(finishOutput(tool.name, out, err, writeThrough(out, line)));
      }
      return finishedWith(refuseArguments(tool.name, err, "unbekannte Option %s", shown(argument).c_str()));
    }
    // With ten operands operandCount is 10 but only indexes 0 to 7 are filled, so check the count
    // before indexing by it.
    if (line.operandCount < CommandLine::maxOperands) line.operands[line.operandCount] = argv[i];
    ++line.operandCount;
  }
  return line;
}

int refuseArguments(const char* tool, std::FILE* err, const char* format, ...) {
  std::fprintf(err, "%s: ", tool);
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(err, format, arguments);
  va_end(arguments);
  std::fprintf(err, "\nHilfe: %s --help\n", tool);
  return wrongArgumentCode;
}

// Kept out of line because the return address taken below must lie in the caller; inlined, it
// would belong to a frame further up.
[[gnu::noinline]] int finishOutput(const char* tool, std::FILE* out, std::FILE* err, uint16_t failed) {
  // ferror also catches an earlier failed write, which a flush of an empty buffer would not
  // report.
  if (failed == 0 && std::fflush(out) == 0 && !std::ferror(out)) return 0;
  const int code = failed != 0 ? failed : writeFailedCode;
  char lines[failureLinesCapacity];
  const std::size_t length =
      failureLines(lines, tool, code, CONSOLE_RETURN_ADDRESS(), {FailedFile::standardOutput, {}, nullptr});
  std::fwrite(lines, 1, length, err);
  std::fflush(err);
  return code;
}

}  // namespace console
