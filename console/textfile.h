// Text files read line by line and written as a TextSink: the listing and
// the report file of the block report. An empty name stands for the
// process's standard input or output.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/files/file_io.h"
#include "console/files/line_bytes.h"
#include "console/text/byte_mask.h"
#include "console/text/text.h"
#include "console/text/text_sink.h"

namespace console {

enum class FileState : uint8_t { closed, reading, writing };

// Bytes buffered per file: large blocks, never a byte at a time.
constexpr int fileBufferSize = 64 * 1024;

// A name as typed, whole: no shorter name may stand for another file.
constexpr int fileNameCapacity = Text::capacity;

struct InputTextFile {
  char name[fileNameCapacity + 1] = {};
  FileState state = FileState::closed;
  FileHandle handle = noFile;
  bool fromConsole = false;  // standard input that is the console itself
  bool ended = false;        // no byte left in the file (a Ctrl-Z is never consumed)
  // A line ended with a carriage return at the end of the buffer: a line feed
  // that comes next still belongs to it. Checked at the next read, so that a
  // line from a pipe is delivered without waiting for the next one.
  bool lineFeedPending = false;
  // A pipe or a terminal, whose reads may wait for the other end: what the
  // console holds back is shown first.
  bool mayWait = false;
  int position = 0;  // next byte in buffer
  int filled = 0;    // bytes in buffer
  int limit = 0;     // the first Ctrl-Z in buffer, or filled
  // limit while the file is open for reading and no line feed is pending,
  // else 0: the one look of atEnd and readLine before they read on inline.
  int readable = 0;
  char buffer[fileBufferSize];
};

// A sink of the formatted write operations: each write operation is
// buffered, and written through at its end to a character device. A full
// buffer is written up to its last line end, the rest kept for the next.
struct OutputTextFile final : TextSink {
  OutputTextFile() = default;
  ~OutputTextFile();
  OutputTextFile(const OutputTextFile&) = delete;
  OutputTextFile& operator=(const OutputTextFile&) = delete;

  void write(int padding, std::string_view text, const void* caller) override;

  char name[fileNameCapacity + 1] = {};
  FileState state = FileState::closed;
  FileHandle handle = noFile;
  bool toConsole = false;        // standard output that is the console itself
  bool characterDevice = false;  // written through at the end of every write operation
  bool failed = false;           // a write failed: nothing more is written
  int pastLineEnd = 0;           // bytes written after the last line end written
  int filled = 0;                // bytes in buffer, none of them written yet
  char buffer[fileBufferSize];
};

// Both close the file first when it is open, keep the whole name as typed
// and hand it to the system in its own encoding (file_io.h), so that a typed
// umlaut names the file that a directory listing shows. 0 when opened; otherwise the error number
// (2 file not found, 3 path not found (also a name too long for the
// system), 4 too many open files, 5 access denied, 101 disk full, 150-162
// device failures), and the file stays closed. Creating truncates an
// existing file. An output file still open whose buffered text cannot be
// written keeps creating from going on: that error is returned. Neither
// waits for the other end of a FIFO without acting on the break key and
// the ending signals: opening for reading does not wait at all (the first
// read does), creating waits for a reader.
uint16_t openForReading(InputTextFile& file, std::string_view name);
uint16_t createForWriting(OutputTextFile& file, std::string_view name);

// The failure report (failure_report.h) of a failure with this file, at
// the caller; in a run from a script its first line names the file, with
// the reason given or the error number's.
[[noreturn]] void stopWithError(int code, const InputTextFile& file, const char* reason = nullptr);
[[noreturn]] void stopWithError(int code, const OutputTextFile& file, const char* reason = nullptr);

// The checking operations stop the program on a failure (104 for reading a
// file not open for reading, 103 for closing a closed file, a device number
// for a failing read or write). Every read and every wait for a descriptor
// is a point where the break key and the ending signals are acted on.
//
// On every way out of the program (the break key, an ending signal, a
// failure report) each output file still open gets what is buffered up to
// its last line end, as far as its device takes it. A write that fails part
// way leaves a disk file cut back to its last whole line.

// True when no byte is left or the next is a Ctrl-Z. Inline for the usual
// answer, as the tools ask after every line.
inline bool atEnd(InputTextFile& file);
// Writes what is buffered (output files) and closes; the standard streams
// stay open for the process.
void close(InputTextFile& file);
void close(OutputTextFile& file);
// Writes what is buffered now, a last line without its line end too, so
// that the file is complete before a wait that the user may end by closing
// the window.
void flush(OutputTextFile& file);
// Up to maxLength bytes before the next carriage return or Ctrl-Z; the rest
// of the line, its carriage return and one line feed after it are skipped.
// At a Ctrl-Z or the end: an empty text, every time. The text's first 32
// bytes are defined even beyond its length, for a look at them in one step
// (byte_mask.h). Inline for a line that ends within the next 64 bytes of the
// buffer, as most do.
inline Text readLine(InputTextFile& file, uint8_t maxLength);

// Whether name names the file that is open for reading (the same file on
// disk, under whatever name), so that creating it would destroy it. Only a
// regular file can be: a terminal or a pipe read and written is no loss.
bool namesSameFile(const InputTextFile& file, std::string_view name);

// The rest of atEnd: the checks, the line feed still to take, the next block.
bool atEndSlowly(InputTextFile& file);
// The rest of readLine: the checks, long lines, a line that goes on in the
// next block.
void readLineSlowly(InputTextFile& file, uint8_t maxLength, Text& line);

inline bool atEnd(InputTextFile& file) {
  if (file.position < file.readable) return false;
  return atEndSlowly(file);
}

// A line whose carriage return, and the byte after it, are in the buffer
// within the next 65 bytes (nearly every line of a listing), read from the
// caller's position: the bytes are copied 32 at a time as they are, the
// carriage return found in the same step. False, with nothing changed, for
// any other line.
inline bool takeBufferedLine(const InputTextFile& file, int& position, uint8_t maxLength, Text& line) {
  constexpr int step = byteMaskWidth;
  static_assert(Text::capacity >= 2 * step);
  if (file.readable - position <= 2 * step) return false;
  const char* p = file.buffer + position;
  int start = 0;  // of the step that holds the carriage return
  std::memcpy(line.bytes, p, step);
  uint32_t returns = byteMask(p, line_bytes::carriageReturn);
  if (returns == 0) {
    start = step;
    p += step;
    std::memcpy(line.bytes + step, p, step);
    returns = byteMask(p, line_bytes::carriageReturn);
    if (returns == 0) return false;
  }
  const int before = std::countr_zero(returns);
  const int length = start + before;
  // Found in a step of its own rather than by a look at the byte after the
  // carriage return, which would have to wait for where that is.
  const uint64_t lineFeedAfter = (uint64_t{byteMask(p + 1, line_bytes::lineFeed)} >> before) & 1;
  position += length + 1 + static_cast<int>(lineFeedAfter);
  line.length = static_cast<uint8_t>(length < maxLength ? length : maxLength);
  return true;
}

inline Text readLine(InputTextFile& file, uint8_t maxLength) {
  Text line;
  if (!takeBufferedLine(file, file.position, maxLength, line)) readLineSlowly(file, maxLength, line);
  return line;
}

// readLine and atEnd in a loop: each line goes to take(line), until take
// returns false (that line read) or the file is at its end. The position
// stays in a register for as long as the lines come from the buffer, as
// the next line's start waits for it; take must not read the file itself.
template <class Take>
void readLinesWhile(InputTextFile& file, uint8_t maxLength, Take take) {
  int position = file.position;
  for (;;) {
    // The lines that end within the next 64 bytes, found from one look at
    // them: one after the other without a wait on where the last one ended.
    // Only while twice that is read, so that each line's 64 bytes are.
    constexpr int chunk = 2 * byteMaskWidth;
    while (file.readable - position >= 2 * chunk) {
      const char* const p = file.buffer + position;
      const uint64_t lineFeeds = byteMask64(p, line_bytes::lineFeed);
      // A carriage return in the last byte waits for the next look, which
      // sees the byte after it.
      uint64_t returns = byteMask64(p, line_bytes::carriageReturn) & ~(uint64_t{1} << (chunk - 1));
      int start = 0;
      while (returns != 0) {
        const int end = std::countr_zero(returns);
        returns &= returns - 1;
        Text line;
        std::memcpy(line.bytes, p + start, chunk);
        const int length = end - start;
        line.length = static_cast<uint8_t>(length < maxLength ? length : maxLength);
        start = end + 1 + static_cast<int>((lineFeeds >> (end + 1)) & 1);
        if (!take(static_cast<const Text&>(line))) {
          file.position = position + start;
          return;
        }
      }
      if (start == 0) break;  // a line of 63 bytes or more
      position += start;
    }
    Text line;
    if (!takeBufferedLine(file, position, maxLength, line)) {
      file.position = position;
      readLineSlowly(file, maxLength, line);
      position = file.position;
    }
    if (!take(static_cast<const Text&>(line))) break;
    if (position >= file.readable) {
      file.position = position;
      const bool ended = atEndSlowly(file);
      position = file.position;
      if (ended) break;
    }
  }
  file.position = position;
}

}  // namespace console
