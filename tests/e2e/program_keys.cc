// A key viewer on the console layer, for checking a terminal by hand or
// from a test: clears the screen, writes "keys" on row 1, then every key on
// a line of its own as "<code>" or, for a scan key, "0 <scan>" (both
// decimal). Enter followed by 'x', or three Enters in a row (as the end of
// input without a terminal gives), end it with exit code 0; a key waiting
// is reported as "waiting" before it is read when the argument "poll" is
// given (keyPressed, then a pause until a key comes).
#include <cstring>

#include "console/console.h"

using namespace console;

int main(int argc, char** argv) {
  const bool polling = argc > 1 && std::strcmp(argv[1], "poll") == 0;
  initConsole();
  clearScreen();
  writeText(consoleSink, "keys");
  writeLineEnd(consoleSink);
  int enters = 0;
  for (;;) {
    if (polling) {
      while (!keyPressed()) pause(10);
      writeText(consoleSink, "waiting ");
    }
    uint8_t code = readKey();
    if (code == 'x' && enters > 0) exitProgram(0);
    enters = code == 13 ? enters + 1 : 0;
    if (enters == 3) exitProgram(0);
    writeInteger(consoleSink, code);
    if (code == 0) {
      writeChar(consoleSink, ' ');
      writeInteger(consoleSink, readKey());
    }
    writeLineEnd(consoleSink);
  }
}
