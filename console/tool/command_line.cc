#include "console/tool/command_line.h"

#include <cstdarg>

namespace console {

int refuseArguments(const char* tool, std::FILE* err, const char* format, ...) {
  std::fprintf(err, "%s: ", tool);
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(err, format, arguments);
  va_end(arguments);
  std::fprintf(err, "\nHilfe: %s --help\n", tool);
  return wrongArgumentCode;
}

int finishOutput(const char* tool, std::FILE* out, std::FILE* err) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  std::fprintf(err, "%s: Die Standardausgabe lässt sich nicht schreiben.\n", tool);
  return writeFailedCode;
}

}  // namespace console
