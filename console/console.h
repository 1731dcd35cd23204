// The console services of both tools: the 80 x 25 colour text screen, the
// keyboard, line input, formatted output to a TextSink, the number-text
// conversions, and the normal and failure ends of a program. The chief
// header: it brings every part.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/failure_report.h"
#include "console/line_input.h"
#include "console/numbers/extended.h"
#include "console/numbers/number_text.h"
#include "console/text/formatted_write.h"
#include "console/text/text.h"
#include "console/text/text_sink.h"

namespace console {

class Terminal;
struct Screen;

// PC text palette.
// clang-format off
enum Colour : uint8_t {
  black = 0, blue, green, cyan, red, magenta, brown, lightGrey,
  darkGrey, lightBlue, lightGreen, lightCyan, lightRed, lightMagenta, yellow, white
};
// clang-format on

// --- Start and end -----------------------------------------------------------

// Takes over the process's terminal: first call of every tool.
void initConsole();
// The same with another terminal behind the console (tests).
void initConsole(Terminal& terminal);
// The same on the plain standard streams even where there is a terminal:
// the screen goes to standard output as plain lines, keys come from
// standard input, and the terminal is never touched (runs from scripts).
void initConsoleOnStreams();

// Normal end with this exit code; the screen stays as it is.
[[noreturn]] void exitProgram(int code);

// --- Screen and keyboard -----------------------------------------------------

void setForeground(uint8_t colour);
void setBackground(uint8_t colour);
void moveCursor(uint8_t column, uint8_t row);
void clearScreen();
bool keyPressed();
// Sits idle until keyPressed() would be true; reads nothing.
void waitForKeyPress();
uint8_t readKey();
void pause(uint16_t milliseconds);

// While output streams, the terminal is updated once a frame (a few
// milliseconds) instead of at every write, and in full whenever the program
// waits for a key, pauses or ends. For what waits otherwise (a read from a
// pipe): everything written so far shown now; a frame that is due shown.
void showPendingOutput();
void showDueOutput();

// The screen as the console holds it (read-only; tests and the text files).
const Screen& consoleScreen();

// --- The console as a sink ---------------------------------------------------

// Each write operation on it is on the screen within a frame.
struct ConsoleSink final : TextSink {
  void write(int padding, std::string_view text, const void* caller) override;
};
extern ConsoleSink consoleSink;

// Console character output of raw bytes as one write operation (standard
// output files that are the console); caller as for TextSink::write.
void writeConsoleBytes(std::string_view bytes, const void* caller);

}  // namespace console
