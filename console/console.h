// The console services of both tools: the 80 x 25 colour text screen, the
// keyboard, line input, formatted output to a TextSink, the number-text
// conversions, and the normal and failure ends of a program.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/extended.h"
#include "console/format.h"
#include "console/text.h"

namespace console {

class Terminal;
struct Screen;
struct OutputTextFile;

// PC text palette.
enum Colour : uint8_t {
  black = 0, blue, green, cyan, red, magenta, brown, lightGrey,
  darkGrey, lightBlue, lightGreen, lightCyan, lightRed, lightMagenta, yellow, white
};

// --- Start and end -----------------------------------------------------------

// Takes over the process's terminal: first call of every tool.
void initConsole();
// The same with another terminal behind the console (tests).
void initConsole(Terminal& terminal);

// Normal end with this exit code; the screen stays as it is.
[[noreturn]] void exitProgram(int code);

// Ends with "Runtime error NNN at XXXX:XXXX." on standard output and the code
// as exit code. The location is that of the caller.
[[noreturn]] void stopWithError(int code);
// The same with the location given: checking operations pass the place in
// the tool that called them (__builtin_return_address(0)).
[[noreturn]] void stopWithErrorAt(int code, const void* location);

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

// Console line input (the standard input of the tools), with its editing.
Text readLine(uint8_t maxLength);

// The same line input for a text file that is the console: a Ctrl-Z typed
// ends the line and the file. Returns false when the file has ended (the
// text typed before the Ctrl-Z is still delivered in line).
bool readLineOrEnd(Text& line, uint8_t maxLength);

// The screen as the console holds it (read-only; tests and the text files).
const Screen& consoleScreen();

// The terminal behind the console since initConsole (the text files ask it
// whether the standard streams are the console itself).
Terminal& currentTerminal();

// --- Formatted output --------------------------------------------------------

// Where formatted text goes: the console, or an output text file.
struct TextSink {
  OutputTextFile* file = nullptr;  // null: the console
  constexpr TextSink() = default;
  constexpr TextSink(OutputTextFile& f) : file(&f) {}  // NOLINT: a file is a sink
};
inline constexpr TextSink consoleSink{};

void writeText(TextSink sink, std::string_view text, int16_t width = 0);
void writeChar(TextSink sink, char character, int16_t width = 0);
void writeInteger(TextSink sink, int32_t value, int16_t width = 0);
void writeReal(TextSink sink, Extended value, int16_t width, int16_t decimals);
void writeLineEnd(TextSink sink);

// Console character output of raw bytes as one write operation (the failure
// report and standard output files that are the console).
void writeConsoleBytes(std::string_view bytes);

}  // namespace console
