// A tiny program on the console layer for the end-to-end tests: its
// arguments are a script of console operations, run in order.
//
//   at COLUMN ROW        moveCursor
//   colour FORE BACK     setForeground, setBackground
//   text TEXT            writeText (the argument's bytes, code page 437)
//   keys N               readKey N times, each code written as "<code> "
//   line                 readLine(255), written back as "[<text>]" and a line end
//   wait                 waitForKeyPress (the key stays unread)
//   exit CODE            exitProgram
//   error CODE           stopWithError
//
// When the script runs out the program ends with exit code 0. It dumps no
// core when a test kills it with a crash signal.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.h"

namespace {

using namespace console;

uint8_t number(const char* s) { return static_cast<uint8_t>(std::atoi(s)); }

}  // namespace

int main(int argc, char** argv) {
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  initConsole();
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    auto argument = [&]() -> const char* {
      if (i + 1 >= argc) stopWithError(1);
      return argv[++i];
    };
    if (word == "at") {
      uint8_t column = number(argument());
      moveCursor(column, number(argument()));
    } else if (word == "colour") {
      setForeground(number(argument()));
      setBackground(number(argument()));
    } else if (word == "text") {
      writeText(consoleSink, argument());
    } else if (word == "keys") {
      for (int n = std::atoi(argument()); n > 0; --n) {
        writeInteger(consoleSink, readKey());
        writeChar(consoleSink, ' ');
      }
    } else if (word == "line") {
      Text line = readLine(255);
      writeChar(consoleSink, '[');
      writeText(consoleSink, line);
      writeChar(consoleSink, ']');
      writeLineEnd(consoleSink);
    } else if (word == "wait") {
      waitForKeyPress();
    } else if (word == "exit") {
      exitProgram(std::atoi(argument()));
    } else if (word == "error") {
      stopWithError(std::atoi(argument()));
    } else {
      stopWithError(1);
    }
  }
  exitProgram(0);
}
