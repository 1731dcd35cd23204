// Text files read line by line and written as a TextSink: the listing and
// the report file of the block report. An empty name stands for the
// process's standard input or output.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/lines/line_index.h"
#include "console/system/file_io.h"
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
  // else 0: the one look of atEnd before it reads on inline.
  int readable = 0;
  char buffer[fileBufferSize];
  // The line ends of the buffer from position on; none listed while the
  // file is not open for reading. A carriage return in the buffer's last
  // byte is left out: the line feed that may belong to it is not read yet.
  LineIndex index;
};
static_assert(fileBufferSize <= maxIndexedBytes);

// A sink of the formatted write operations: each write operation is
// buffered, and written through at its end to a character device. A full
// buffer is written up to its last line end (CR LF), the rest kept for the
// next.
struct OutputTextFile final : TextSink {
  OutputTextFile() = default;
  ~OutputTextFile();
  OutputTextFile(const OutputTextFile&) = delete;
  OutputTextFile& operator=(const OutputTextFile&) = delete;

  void write(int padding, std::string_view text, const void* caller) override;

  char name[fileNameCapacity + 1] = {};
  FileState state = FileState::closed;
  FileHandle handle = noFile;
  bool toConsole = false;              // standard output that is the console itself
  bool characterDevice = false;        // written through at the end of every write operation
  bool failed = false;                 // a write failed: nothing more is written
  int pastLineEnd = 0;                 // bytes written after the last line end (CR LF) written
  bool writtenCarriageReturn = false;  // the last byte written was a carriage return
  int filled = 0;                      // bytes in buffer, none of them written yet
  char buffer[fileBufferSize];
};

// Both close the file first when it is open, keep the whole name as typed
// and hand it to the system in its own encoding (file_io.h), so that a typed
// umlaut names the file that a directory listing shows. 0 when opened; otherwise the error number
// (2 file not found, 3 path not found (also a name too long for the
// system), 4 too many open files, 5 access denied, 101 disk full, 150-162
// device failures), and the file stays closed. Creating truncates an
// existing file, unless it is being written through here already (5, the
// file untouched: file_io.h). An output file still open whose buffered text cannot be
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
// At a Ctrl-Z or the end: an empty text, every time. Inline for a line
// whose end the buffer holds, as nearly every one's.
inline Text readLine(InputTextFile& file, uint8_t maxLength);

// A line as a loop of lines takes it: its bytes where they stand, in the
// file's buffer or in a text, valid until the next read.
struct LineSpan {
  // bytes[0] can be read for an empty line too: for a line that is empty
  // in the file it is the carriage return that ends it, so that a look at
  // the first byte needs no look at the length.
  const char* bytes;
  int length;       // at most the maximum length asked for
  int fieldLength;  // of those, the bytes before the first field end marked (markLines); all when none is
  std::string_view view() const { return {bytes, static_cast<size_t>(length)}; }
};

// The bytes that the index marks from the next block on (LineMarks): the
// first bytes of lines that a reader tells apart, and its field end. Asked
// for before the first read, they are there for the first block too.
inline void markLines(InputTextFile& file, const LineMarks& marks) { file.index.marks = marks; }

// Lines taken where they stand, for a loop that keeps its place in
// registers while the index lists the lines: nothing is copied. Inline, as
// readLine is. While they are taken the file is read through them alone; at
// the end of their scope the file goes on after the last line taken. A
// reader that takes whole words of the index (file.index) at once moves
// position on past them itself, to a line's start (takeListedLine).
struct LinesInPlace {
  ~LinesInPlace();
  InputTextFile& file;
  uint8_t maxLength;
  // Copies of the file's places: what a reader stores through a line's
  // bytes may touch any memory.
  int position;  // where the next line starts
  int lastEnd;
};
inline LinesInPlace linesInPlace(InputTextFile& file, uint8_t maxLength);

// Whether the next line's end is one that the index lists, so that
// takeLine takes it where it stands.
inline bool listed(const LinesInPlace& lines);
// The next line; false at the end of the text. Past the lines listed it
// reads on, once a block: its bytes then in spare where the buffer does not
// hold them whole.
inline bool takeLine(LinesInPlace& lines, Text& spare, LineSpan& line);

// Whether name names the file that is open for reading (the same file on
// disk, under whatever name), so that creating it would destroy it. Only a
// regular file can be: a terminal or a pipe read and written is no loss.
bool namesSameFile(const InputTextFile& file, std::string_view name);

// Whether name names the file behind standard output (the same file, pipe
// or device, under whatever name), unless that is the console: written
// through a descriptor of its own as well, it would get both writers' bytes
// over or after each other.
bool namesStandardOutput(std::string_view name);

}  // namespace console

#include "console/text_files/text_file_detail.h"
