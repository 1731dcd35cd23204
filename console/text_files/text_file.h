// Text files read line by line and written as a TextSink: the listing and
// the report file of the block report. An empty name stands for the
// process's standard input or output.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/lines/line_bytes.h"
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

// A line as the loop of lines hands it on: its bytes where they stand, in
// the file's buffer or in a text, valid until the next read.
struct LineSpan {
  // bytes[0] can be read for an empty line too: for a line that is empty
  // in the file it is the carriage return that ends it, so that a look at
  // the first byte needs no look at the length.
  const char* bytes;
  int length;      // at most the maximum length asked for
  int untilBlank;  // of those, the bytes before the first blank; all when none is
  std::string_view view() const { return {bytes, static_cast<size_t>(length)}; }
};

// readLine and atEnd in a loop: each line goes to take(line), until take
// returns false (that line read) or the file is at its end, before the
// first line too. take must not read the file itself.
template <class Take>
void readLinesWhile(InputTextFile& file, uint8_t maxLength, Take take);

// A line that tallyLinesUntil adds up itself.
inline void tallyLine(LineTally& tally, const LineSpan& line) {
  ++tally.lines;
  tally.counted += line.untilBlank + 1;
}

// The two bytes that the index marks from the next block on (see
// tallyLinesUntil). Asked for before the first read, they are there for
// the first block too.
inline void markLineStarts(InputTextFile& file, char until, char passedOver) {
  file.index.marks[0] = until;
  file.index.marks[1] = passedOver;
}

// Reads lines up to the next one that begins with until, which goes to
// found(line) (read, as readLinesWhile's take), or to the end. Of the
// lines before it, those that begin with passedOver are passed over and
// all others go to tally. Where the index marks these two bytes, whole
// words of it are tallied at once (tallyWords); with a maxLength below 128
// the lines go one at a time.
template <class Found>
void tallyLinesUntil(InputTextFile& file, uint8_t maxLength, char until, char passedOver, LineTally& tally,
                     Found found);

// Whether name names the file that is open for reading (the same file on
// disk, under whatever name), so that creating it would destroy it. Only a
// regular file can be: a terminal or a pipe read and written is no loss.
bool namesSameFile(const InputTextFile& file, std::string_view name);

// The rest of atEnd: the checks, the line feed still to take, the next block.
bool atEndSlowly(InputTextFile& file);
// The rest of readLine, the line rule's rare cases in one place: the
// checks, a line feed left pending at the buffer's end, a line that goes on
// in the next block or ends at a Ctrl-Z or at the file's end.
void readLineSlowly(InputTextFile& file, uint8_t maxLength, Text& line);
// untilBlank of a line held in a text.
int untilBlank(const Text& line);

inline bool atEnd(InputTextFile& file) {
  if (file.position < file.readable) return false;
  return atEndSlowly(file);
}

// The line rule on a line whose end the index lists: the line is [position,
// its carriage return), and position goes past that and one line feed
// directly after it, which the buffer holds, as the carriage return is not
// its last byte. Returns where the carriage return stands.
inline int takeIndexedLine(const InputTextFile& file, int& position) {
  const int end = nextEnd(file.index, position);
  position = end + 1 + static_cast<int>(file.buffer[end + 1] == line_bytes::lineFeed);
  return end;
}

inline Text readLine(InputTextFile& file, uint8_t maxLength) {
  Text line;
  if (file.position <= file.index.lastEnd) {
    const int start = file.position;
    const int length = takeIndexedLine(file, file.position) - start;
    line.assign({file.buffer + start, static_cast<size_t>(length < maxLength ? length : maxLength)});
  } else {
    readLineSlowly(file, maxLength, line);
  }
  return line;
}

// The line that takeIndexedLine takes, as the loops of lines hand it on.
inline LineSpan takeIndexedSpan(const InputTextFile& file, uint8_t maxLength, int& position) {
  const int start = position;
  LineSpan line{file.buffer + start, takeIndexedLine(file, position) - start, firstStop(file.index, start) - start};
  if (line.length > maxLength) [[unlikely]] {
    line.length = maxLength;
    if (line.untilBlank > maxLength) line.untilBlank = maxLength;
  }
  return line;
}

// The line that readLineSlowly reads into text, the same way.
inline LineSpan readSpanSlowly(InputTextFile& file, uint8_t maxLength, Text& text) {
  readLineSlowly(file, maxLength, text);
  if (text.length == 0) text.bytes[0] = line_bytes::carriageReturn;
  return {text.bytes, text.length, untilBlank(text)};
}

// Past the lines that the index lists, for the loops of lines: the next
// line read the slow way, the loop's own copies of the file's places handed
// over and taken back; false at the end of the text.
inline bool readSpanPastIndex(InputTextFile& file, uint8_t maxLength, Text& text, LineSpan& line, int& position,
                              int& lastEnd) {
  file.position = position;
  if (atEnd(file)) return false;
  line = readSpanSlowly(file, maxLength, text);
  position = file.position;
  lastEnd = file.index.lastEnd;
  return true;
}

template <class Take>
void readLinesWhile(InputTextFile& file, uint8_t maxLength, Take take) {
  // In registers for as long as the lines come from the index: what take
  // stores through a line's bytes may touch any memory.
  int position = file.position, lastEnd = file.index.lastEnd;
  for (;;) {
    if (position <= lastEnd) {
      if (!take(takeIndexedSpan(file, maxLength, position))) break;
      continue;
    }
    Text text;
    LineSpan line;
    if (!readSpanPastIndex(file, maxLength, text, line, position, lastEnd)) return;
    if (!take(line)) break;
  }
  file.position = position;
}

template <class Found>
void tallyLinesUntil(InputTextFile& file, uint8_t maxLength, char until, char passedOver, LineTally& tally,
                     Found found) {
  markLineStarts(file, until, passedOver);
  // A line found, passed over or tallied: false when it was found.
  auto take = [&](const LineSpan& line) {
    if (line.bytes[0] == until) {
      found(line);
      return false;
    }
    if (line.bytes[0] != passedOver) tallyLine(tally, line);
    return true;
  };
  const int noWords = fileBufferSize;
  const int allWords = maxLength >= 128 ? 0 : noWords;
  int position = file.position, lastEnd = file.index.lastEnd;
  // Where whole words are tried next: from the end of the word at which
  // they stopped, whose lines go one at a time.
  int wordsFrom = allWords;
  for (;;) {
    if (position <= lastEnd) {
      if (position >= wordsFrom) {
        wordsFrom = noWords;
        if (file.index.markedBytes[0] == until && file.index.markedBytes[1] == passedOver) {
          int lastLine = -1;
          wordsFrom = tallyWords(file.index, position, tally, lastLine) + 64;
          // The next line begins after the last of them.
          if (lastLine >= 0) {
            position = lastLine;
            takeIndexedLine(file, position);
          }
        }
        continue;
      }
      if (!take(takeIndexedSpan(file, maxLength, position))) break;
      continue;
    }
    Text text;
    LineSpan line;
    if (!readSpanPastIndex(file, maxLength, text, line, position, lastEnd)) return;
    wordsFrom = allWords;
    if (!take(line)) break;
  }
  file.position = position;
}

}  // namespace console
