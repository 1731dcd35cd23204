#include "console/text_files/text_file.h"
#include "console/system/error_numbers.h"

#include <cstring>

#include "console/base/return_address.h"
#include "console/lines/line_bytes.h"
#include "console/system/file_io.h"
#include "console/terminal/terminal.h"
#include "console/text_file_seam.h"

namespace console {

namespace {

using line_bytes::carriageReturn;
using line_bytes::ctrlZ;
using line_bytes::lineFeed;

using FileName = char[fileNameCapacity + 1];

// The name as the file keeps it: whole, NUL-terminated.
void keepName(FileName& kept, std::string_view name) {
  size_t length = name.size() < fileNameCapacity ? name.size() : fileNameCapacity;
  std::memcpy(kept, name.data(), length);
  kept[length] = 0;
}

// The failure report of a failure with this file, at caller, naming it;
// an empty name is the standard stream.
[[noreturn, gnu::noinline]] void fail(int code, const void* caller, const InputTextFile& file,
                                      const char* reason = nullptr) {
  stopWithErrorAt(code, caller, {file.name[0] == 0 ? FailedFile::standardInput : FailedFile::named, file.name, reason});
}
[[noreturn, gnu::noinline]] void fail(int code, const void* caller, const OutputTextFile& file,
                                      const char* reason = nullptr) {
  stopWithErrorAt(code, caller,
                  {file.name[0] == 0 ? FailedFile::standardOutput : FailedFile::named, file.name, reason});
}

// After every change of the state, the limit or the pending line feed.
void noteReadable(InputTextFile& file) {
  file.readable = file.state == FileState::reading && !file.lineFeedPending ? file.limit : 0;
}

// Output files open now, for the way out.
constexpr int maxOpenOutputs = 8;
OutputTextFile* openOutputs[maxOpenOutputs];

void remember(OutputTextFile& file);
void forget(OutputTextFile& file) {
  for (OutputTextFile*& f : openOutputs)
    if (f == &file) f = nullptr;
}

// Takes the first count bytes, written, out of the buffer.
void drop(OutputTextFile& file, int count) {
  std::memmove(file.buffer, file.buffer + count, static_cast<size_t>(file.filled - count));
  file.filled -= count;
}

// Whether a line end, CR LF, ends at the buffer's byte i - 1: a line feed
// alone is a byte of a line (a number text may hold one). Before the
// buffer's first byte stands the last one written.
bool endsLine(const OutputTextFile& file, int i) {
  if (file.buffer[i - 1] != lineFeed) return false;
  return i >= 2 ? file.buffer[i - 2] == carriageReturn : file.writtenCarriageReturn;
}

// Where the buffer's last whole line ends; 0 when it holds none.
int lastLineEnd(const OutputTextFile& file) {
  for (int i = file.filled; i > 0; --i)
    if (endsLine(file, i)) return i;
  return 0;
}

// Notes the bytes of the buffer from `from` that were just written: how far
// the file now runs past its last line end. The bytes before `from` were
// written before them.
void noteWritten(OutputTextFile& file, int from, int count) {
  if (count == 0) return;
  int end = from + count;
  int i = end;
  while (i > from && !endsLine(file, i)) --i;
  file.pastLineEnd = i > from ? end - i : file.pastLineEnd + count;
  file.writtenCarriageReturn = file.buffer[end - 1] == carriageReturn;
}

// A write that failed after a part of a line went: a disk file is cut back
// to the line end before it, so that it never holds a line cut off.
void cutBackToLineEnd(const OutputTextFile& file) { cutBack(file.handle, static_cast<size_t>(file.pastLineEnd)); }

enum class Waiting {
  withStops,  // as long as it takes, acting on the stops meanwhile
  bounded,    // on the way out: a second without progress and it gives up
};

// Writes the first count bytes of the buffer and drops them; 0 or the error
// number (and the file takes nothing more). The buffer holds only what is
// not written yet whenever the stops are acted on, so that the way out
// finds it as it is.
uint16_t writeBuffered(OutputTextFile& file, int count, Waiting waiting, const void* caller) {
  if (count == 0) return 0;
  if (file.toConsole) {
    // The way out leaves such a file alone: what the screen shows is shown.
    writeConsoleBytes({file.buffer, static_cast<size_t>(count)}, caller);
    drop(file, count);
    return 0;
  }
  int written = 0;
  while (written < count) {
    const FileTransfer r = writeSomeTo(file.handle, file.buffer + written, static_cast<size_t>(count - written));
    if (r.status == FileTransfer::failed) {
      drop(file, written);
      cutBackToLineEnd(file);
      file.failed = true;
      return r.error;
    }
    noteWritten(file, written, static_cast<int>(r.count));
    written += static_cast<int>(r.count);
    if (written == count) break;
    // Interrupted, or a descriptor that takes no more for now.
    if (waiting == Waiting::bounded) {
      if (r.status == FileTransfer::nothing && !fileReadyWithin(file.handle, true, 1000)) break;
      continue;
    }
    drop(file, written);
    count -= written;
    written = 0;
    actOnStops(caller);
    if (r.status == FileTransfer::nothing) {
      showPendingOutput();  // the user sees all there is while the reader is slow
      currentTerminal().waitForDescriptor(file.handle, true, -1);
      actOnStops(caller);
    }
  }
  drop(file, written);
  return 0;
}

// Hands every buffered byte on; 0 or the error number.
uint16_t writeAllBuffered(OutputTextFile& file, const void* caller) {
  if (file.failed) return 0;
  return writeBuffered(file, file.filled, Waiting::withStops, caller);
}

// The way out: each open file's whole lines, as far as its device takes them.
void writeWholeLines() {
  for (OutputTextFile* f : openOutputs)
    if (f != nullptr && f->state == FileState::writing && !f->failed && !f->toConsole)
      (void)writeBuffered(*f, lastLineEnd(*f), Waiting::bounded, nullptr);
}

void remember(OutputTextFile& file) {
  setWayOut(writeWholeLines);
  forget(file);
  for (OutputTextFile*& f : openOutputs)
    if (f == nullptr) {
      f = &file;
      return;
    }
}

bool isStandardStream(const FileName& name) { return name[0] == 0; }

// Closes without any check; 0 or the error number of the last write.
uint16_t release(OutputTextFile& file, const void* caller) {
  uint16_t result = writeAllBuffered(file, caller);
  forget(file);
  if (!isStandardStream(file.name)) {
    const uint16_t closing = closeFile(file.handle);
    if (result == 0) result = closing;
  }
  file.state = FileState::closed;
  file.handle = noFile;
  file.filled = 0;
  return result;
}

void release(InputTextFile& file) {
  if (!isStandardStream(file.name)) (void)closeFile(file.handle);  // nothing was written: nothing lost
  if (file.fromConsole) currentTerminal().setCtrlZSuspends(true);
  file.state = FileState::closed;
  file.handle = noFile;
  file.index.lastEnd = -1;
  noteReadable(file);
}

// A text file that is the console is filled one typed line at a time: the
// line with its line end, or, when a Ctrl-Z ended it, with the Ctrl-Z that
// then stays unread for good.
void fillFromConsole(InputTextFile& file) {
  Text line;
  bool more = readLineOrEnd(line, Text::capacity);
  std::memcpy(file.buffer, line.bytes, line.length);
  file.filled = line.length;
  if (more) {
    file.buffer[file.filled++] = carriageReturn;
    file.buffer[file.filled++] = lineFeed;
  } else {
    file.buffer[file.filled++] = ctrlZ;
  }
  file.position = 0;
}

// Reads the next block once the buffer is used up, and indexes it: true
// when a byte before a Ctrl-Z or the end then stands at file.position. A
// Ctrl-Z stays where it is.
[[gnu::noinline]] bool refill(InputTextFile& file, const void* caller) {
  if (file.limit < file.filled || file.ended) return false;
  if (file.fromConsole) {
    fillFromConsole(file);
  } else {
    // Whoever feeds a pipe or a terminal may wait for what the program shows;
    // a long stretch of a disk file without output keeps the screen current.
    if (file.mayWait)
      showPendingOutput();
    else
      showDueOutput();
    // A read of the listing is where the break key is acted on, as a key read
    // is: so a listing that never ends, or that waits for its writer, stops.
    // Waited for first, so that no read blocks where a signal cannot end it.
    // Only once the descriptor is ready: a FIFO without its writer yet would
    // read as ended. A disk file is always ready.
    FileTransfer r;
    for (;;) {
      actOnStops(caller);
      if (file.mayWait && !currentTerminal().waitForDescriptor(file.handle, false, -1)) continue;
      actOnStops(caller);
      r = readSomeOf(file.handle, file.buffer, fileBufferSize);
      if (r.status != FileTransfer::nothing) break;
    }
    if (r.status == FileTransfer::failed) fail(r.error, caller, file);
    file.position = 0;
    file.filled = static_cast<int>(r.count);
    file.ended = r.status == FileTransfer::ended;
  }
  // The buffer's line ends, found once a block, so that a line is then
  // looked at only once; and its first Ctrl-Z, the end of what can be read.
  file.limit = indexLines(file.index, file.buffer, file.filled);
  // An empty buffer (the file's end) has no last byte: nothing to unlist.
  if (file.filled > 0 && file.index.lastEnd == file.filled - 1) unlistLastEnd(file.index);
  return file.position < file.limit;
}

// True when a byte before a Ctrl-Z or the end is at file.position.
inline bool available(InputTextFile& file, const void* caller) {
  return file.position < file.limit || refill(file, caller);
}

void takePendingLineFeed(InputTextFile& file, const void* caller) {
  if (!file.lineFeedPending) return;
  file.lineFeedPending = false;
  if (available(file, caller) && file.buffer[file.position] == lineFeed) ++file.position;
}

// Bytes of a line, appended to what the text holds of it; length counts
// those past its capacity too.
void appendToLine(Text& line, size_t& length, const char* bytes, size_t count) {
  if (length < Text::capacity)
    std::memcpy(line.bytes + length, bytes, count < Text::capacity - length ? count : Text::capacity - length);
  length += count;
}

void checkReading(const InputTextFile& file, const void* caller) {
  if (file.state != FileState::reading) fail(notOpenForReading, caller, file);
}

void checkWriting(const OutputTextFile& file, const void* caller) {
  if (file.state != FileState::writing) fail(notOpenForWriting, caller, file);
}

// Blanks for padding, handed over in pieces so that no width needs a buffer
// of its own size.
constexpr int blankChunk = 256;
struct Blanks {
  char bytes[blankChunk];
  constexpr Blanks() : bytes() {
    for (char& c : bytes) c = ' ';
  }
};
constexpr Blanks blanks;

// Into the buffer, written out whenever it is full.
void appendBytes(OutputTextFile& file, std::string_view bytes, const void* caller) {
  while (!bytes.empty()) {
    size_t room = static_cast<size_t>(fileBufferSize - file.filled);
    size_t part = bytes.size() < room ? bytes.size() : room;
    std::memcpy(file.buffer + file.filled, bytes.data(), part);
    file.filled += static_cast<int>(part);
    bytes.remove_prefix(part);
    if (file.filled == fileBufferSize) {
      // Whole lines only: a stop now must not leave a line cut at the
      // buffer's edge. A line longer than the buffer goes as it is.
      const int upTo = lastLineEnd(file);
      if (uint16_t error = writeBuffered(file, upTo > 0 ? upTo : file.filled, Waiting::withStops, caller))
        fail(error, caller, file);
    }
  }
}

}  // namespace

uint16_t openForReading(InputTextFile& file, std::string_view name) {
  if (file.state != FileState::closed) release(file);
  keepName(file.name, name);
  file.position = file.filled = file.limit = 0;
  file.index.lastEnd = -1;
  file.ended = false;
  file.lineFeedPending = false;
  file.fromConsole = false;
  if (name.empty()) {
    file.handle = standardInputFile();
    file.fromConsole = currentTerminal().standardInputIsConsole();
  } else {
    FileHandle handle;
    if (uint16_t error = openExistingFile(file.name, handle)) return error;
    file.handle = handle;
    file.fromConsole = currentTerminal().isConsole(handle);
  }
  file.mayWait = !isDiskFile(file.handle);
  // Ctrl-Z ends a file typed at the console, so it must arrive as a key for
  // as long as the file is open instead of suspending the program.
  if (file.fromConsole) currentTerminal().setCtrlZSuspends(false);
  file.state = FileState::reading;
  noteReadable(file);
  return 0;
}

[[gnu::noinline]] uint16_t createForWriting(OutputTextFile& file, std::string_view name) {
  const void* caller = CONSOLE_RETURN_ADDRESS();
  if (file.state != FileState::closed) {
    // The file that was open stays unfinished on a failure; say so rather
    // than open the next one over it.
    if (uint16_t error = release(file, caller)) return error;
  }
  keepName(file.name, name);
  file.filled = 0;
  file.toConsole = false;
  file.characterDevice = false;
  file.failed = false;
  file.pastLineEnd = 0;
  file.writtenCarriageReturn = false;
  FileHandle handle;
  if (name.empty()) {
    handle = standardOutputFile();
    file.toConsole = currentTerminal().standardOutputIsConsole();
  } else {
    showPendingOutput();  // creating a FIFO waits for its reader
    if (uint16_t error = createFile(file.name, handle, caller)) return error;
    file.toConsole = currentTerminal().isConsole(handle);
  }
  file.characterDevice = isCharacterDevice(handle);
  file.handle = handle;
  file.state = FileState::writing;
  remember(file);
  return 0;
}

namespace {

// The slow halves of the reads, for a caller in the tool.
bool atEndFor(InputTextFile& file, const void* caller) {
  checkReading(file, caller);
  takePendingLineFeed(file, caller);
  const bool ended = !available(file, caller);
  noteReadable(file);
  return ended;
}

// The line rule on the bytes themselves, for the rare lines that the index
// does not list: a line that goes on in the next block, or ends at a Ctrl-Z,
// at the file's end or at a carriage return in the buffer's last byte, whose
// line feed may come with the next block. The next block is read last, so
// that the bytes of this one are taken first. False when no byte was left.
bool readLineFor(InputTextFile& file, uint8_t maxLength, Text& line, const void* caller) {
  checkReading(file, caller);
  size_t length = 0;  // of the line so far, beyond maxLength too
  bool read = false;
  for (;;) {
    if (file.position < file.limit) {
      if (file.lineFeedPending) {
        file.lineFeedPending = false;
        if (file.buffer[file.position] == lineFeed) ++file.position;
        continue;
      }
      read = true;
      const char* const start = file.buffer + file.position;
      const size_t left = static_cast<size_t>(file.limit - file.position);
      const auto* end = static_cast<const char*>(std::memchr(start, carriageReturn, left));
      if (end == nullptr) {
        appendToLine(line, length, start, left);
        file.position = file.limit;
      } else {
        appendToLine(line, length, start, static_cast<size_t>(end - start));
        const int at = static_cast<int>(end - file.buffer);
        if (at + 1 == file.filled) {
          file.position = file.filled;
          file.lineFeedPending = true;
        } else {
          file.position = at + 1 + static_cast<int>(file.buffer[at + 1] == lineFeed);
        }
        break;
      }
    }
    if (!refill(file, caller)) {
      // At the end no line feed is to come.
      file.lineFeedPending = false;
      break;
    }
  }
  line.length = static_cast<uint8_t>(length < maxLength ? length : maxLength);
  noteReadable(file);
  return read;
}

}  // namespace

namespace detail {

__attribute__((noinline)) bool atEndSlowly(InputTextFile& file) { return atEndFor(file, CONSOLE_RETURN_ADDRESS()); }

__attribute__((noinline)) void readLineSlowly(InputTextFile& file, uint8_t maxLength, Text& line) {
  readLineFor(file, maxLength, line, CONSOLE_RETURN_ADDRESS());
}

__attribute__((noinline)) LineSpan readOn(InputTextFile& file, uint8_t maxLength, Text& spare) {
  if (!readLineFor(file, maxLength, spare, CONSOLE_RETURN_ADDRESS())) return {nullptr, 0, 0};
  if (spare.length == 0) spare.bytes[0] = carriageReturn;
  const void* fieldEnd = std::memchr(spare.bytes, file.index.markedWith.fieldEnd, spare.length);
  return {spare.bytes, spare.length,
          fieldEnd != nullptr ? static_cast<int>(static_cast<const char*>(fieldEnd) - spare.bytes) : spare.length};
}

}  // namespace detail

__attribute__((noinline)) void close(InputTextFile& file) {
  if (file.state != FileState::reading) fail(fileNotOpen, CONSOLE_RETURN_ADDRESS(), file);
  release(file);
}

__attribute__((noinline)) void close(OutputTextFile& file) {
  const void* caller = CONSOLE_RETURN_ADDRESS();
  if (file.state != FileState::writing) fail(fileNotOpen, caller, file);
  if (uint16_t error = release(file, caller)) fail(error, caller, file);
}

__attribute__((noinline)) void flush(OutputTextFile& file) {
  const void* caller = CONSOLE_RETURN_ADDRESS();
  checkWriting(file, caller);
  if (uint16_t error = writeAllBuffered(file, caller)) fail(error, caller, file);
}

OutputTextFile::~OutputTextFile() { forget(*this); }

[[gnu::noinline]] void stopWithError(int code, const InputTextFile& file, const char* reason) {
  fail(code, CONSOLE_RETURN_ADDRESS(), file, reason);
}

[[gnu::noinline]] void stopWithError(int code, const OutputTextFile& file, const char* reason) {
  fail(code, CONSOLE_RETURN_ADDRESS(), file, reason);
}

bool namesSameFile(const InputTextFile& file, std::string_view name) {
  if (file.state != FileState::reading || !isDiskFile(file.handle)) return false;
  if (name.empty()) return sameFile(file.handle, standardOutputFile());
  FileName kept;
  keepName(kept, name);
  return namesFile(file.handle, kept);
}

bool namesStandardOutput(std::string_view name) {
  const FileHandle out = standardOutputFile();
  if (name.empty() || currentTerminal().isConsole(out)) return false;
  FileName kept;
  keepName(kept, name);
  return namesFile(out, kept);
}

namespace {

// Everything but the plain write into the buffer's room, out of line so
// that the write a report makes per line saves no registers.
[[gnu::noinline]] void writeWithCare(OutputTextFile& file, int padding, std::string_view text, const void* caller) {
  checkWriting(file, caller);
  while (padding > 0) {
    const int n = padding < blankChunk ? padding : blankChunk;
    appendBytes(file, {blanks.bytes, static_cast<size_t>(n)}, caller);
    padding -= n;
  }
  appendBytes(file, text, caller);
  // A character device shows each write operation at once.
  if (file.toConsole || file.characterDevice)
    if (uint16_t error = writeAllBuffered(file, caller)) fail(error, caller, file);
}

}  // namespace

void OutputTextFile::write(int padding, std::string_view text, const void* caller) {
  // Nearly every write of a disk file: into the buffer, and that is all.
  if (state == FileState::writing && padding <= 0 && !toConsole && !characterDevice &&
      text.size() < static_cast<size_t>(fileBufferSize - filled)) {
    std::memcpy(buffer + filled, text.data(), text.size());
    filled += static_cast<int>(text.size());
    return;
  }
  writeWithCare(*this, padding, text, caller);
}

}  // namespace console
