// Text files read line by line and written through TextSink: the listing and
// the report file of the block report. An empty name stands for the
// process's standard input or output.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/text.h"

namespace console {

enum class FileState : uint8_t { closed, reading, writing };

// Bytes buffered per file: large blocks, never a byte at a time.
constexpr int fileBufferSize = 64 * 1024;

struct InputTextFile {
  char name[80] = {};  // at most 79 characters
  FileState state = FileState::closed;
  int descriptor = -1;
  bool fromConsole = false;  // standard input that is the console itself
  bool ended = false;        // no byte left in the file (a Ctrl-Z is never consumed)
  int position = 0;          // next byte in buffer
  int filled = 0;            // bytes in buffer
  char buffer[fileBufferSize];
};

struct OutputTextFile {
  char name[80] = {};
  FileState state = FileState::closed;
  int descriptor = -1;
  bool toConsole = false;        // standard output that is the console itself
  bool characterDevice = false;  // written through at the end of every write operation
  int filled = 0;
  char buffer[fileBufferSize];
};

// 0 when opened; otherwise the error number, and the file stays closed.
uint16_t openForReading(InputTextFile& file, std::string_view name);
uint16_t createForWriting(OutputTextFile& file, std::string_view name);

bool atEnd(InputTextFile& file);
void close(InputTextFile& file);
void close(OutputTextFile& file);
Text readLine(InputTextFile& file, uint8_t maxLength);

// Whether name names the file that is open for reading (the same file on
// disk, under whatever name), so that creating it would destroy it.
bool namesSameFile(const InputTextFile& file, std::string_view name);

// For the TextSink writes: hand over the bytes of one write operation, then
// mark its end (a character device is written through there).
void appendBytes(OutputTextFile& file, std::string_view bytes, const void* caller);
void endWriteOperation(OutputTextFile& file, const void* caller);

}  // namespace console
