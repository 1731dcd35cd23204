#include "console/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/cp437.h"
#include "console/fd_io_posix.h"
#include "console/keys.h"
#include "console/terminal.h"

namespace console {

namespace {

constexpr char carriageReturn = keys::enter;
constexpr char lineFeed = keys::lineFeed;
constexpr char endOfFileMark = keys::ctrlZ;

constexpr uint16_t fileNotFound = 2;
constexpr uint16_t pathNotFound = 3;
constexpr uint16_t accessDenied = 5;
constexpr uint16_t diskWriteError = 101;
constexpr uint16_t fileNotOpen = 103;
constexpr uint16_t notOpenForReading = 104;
constexpr uint16_t notOpenForWriting = 105;
constexpr uint16_t generalFailure = 162;

// What the system's error numbers mean to the tools. Opening and reading use
// the first number, creating, writing and closing an output file the second.
struct SystemError {
  int error;
  uint16_t reading;
  uint16_t writing;
};
constexpr SystemError systemErrors[] = {
    // Reading: the file is missing (a missing directory is told apart at
    // the open). Creating makes the file, so only its directory can be missing.
    {ENOENT, fileNotFound, pathNotFound},
    {ENOTDIR, pathNotFound, pathNotFound},       // a part of the path is a file
    {ENAMETOOLONG, pathNotFound, pathNotFound},  // no such path can exist
    {ELOOP, pathNotFound, pathNotFound},         // symbolic links that lead nowhere
    {EMFILE, 4, 4},                              // too many open files: process
    {ENFILE, 4, 4},                              // ... or system
    {EACCES, accessDenied, accessDenied},
    {EPERM, accessDenied, accessDenied},
    {EISDIR, accessDenied, accessDenied},   // a directory is no text file
    {ETXTBSY, accessDenied, accessDenied},  // a running program is not written over
    {EROFS, 150, 150},                      // read-only file system: a write-protected medium
    {ENXIO, 152, 152},                      // no device behind the name: drive not ready
    {ENODEV, 152, 152},
#ifdef ENOMEDIUM
    {ENOMEDIUM, 152, 152},
#endif
    {EIO, 154, 160},  // a media error: a data error when read, a write fault when written
    {ENOSPC, diskWriteError, diskWriteError},  // the disk is full
    {EDQUOT, diskWriteError, diskWriteError},  // ... or the user's share of it
    {EFBIG, diskWriteError, diskWriteError},   // ... or the file has reached its limit
    {EPIPE, diskWriteError, diskWriteError},   // the reader of a pipe has gone: nothing taken
};

enum class Direction { reading, writing };

uint16_t errorNumber(int error, Direction direction) {
  for (const SystemError& e : systemErrors)
    if (e.error == error) return direction == Direction::reading ? e.reading : e.writing;
  return generalFailure;
}

// The name as the file keeps it: at most 79 bytes, NUL-terminated.
void keepName(char (&kept)[80], std::string_view name) {
  size_t length = name.size() < sizeof kept - 1 ? name.size() : sizeof kept - 1;
  std::memcpy(kept, name.data(), length);
  kept[length] = 0;
}

// The kept name as the system gets it. A typed name holds code page 437
// bytes and file names are UTF-8: a name typed with a German letter must
// open the file that a directory listing shows under that name.
struct SystemPath {
  char bytes[80 * 3 + 1];
};

SystemPath systemPath(const char (&kept)[80]) {
  SystemPath path;
  int length = cp437ToUtf8({kept, std::strlen(kept)}, path.bytes, sizeof path.bytes - 1);
  path.bytes[length < 0 ? 0 : length] = 0;  // never fails: 3 bytes per character at most
  return path;
}

// A missing file in an existing directory is "file not found"; a missing
// directory on the way to it is "path not found".
uint16_t missingFileError(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return fileNotFound;
  char directory[sizeof SystemPath::bytes];
  size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  std::memcpy(directory, path, length);
  directory[length] = 0;
  struct stat status;
  if (stat(directory, &status) != 0 || !S_ISDIR(status.st_mode)) return pathNotFound;
  return fileNotFound;
}

// Every byte, or the error number. A pipe without reader is EPIPE here, and
// so the program ends through its own report, giving the terminal back,
// instead of being killed by the signal.
uint16_t writeOut(int descriptor, const char* bytes, size_t count) {
  const IoResult r = writeAll(descriptor, bytes, count, waitForever);
  return r.status == IoResult::done ? 0 : errorNumber(r.error, Direction::writing);
}

// Hands the buffered bytes on; 0 or the error number. The buffer is empty
// afterwards either way: what could not be written is lost with the program.
uint16_t flush(OutputTextFile& file) {
  int count = file.filled;
  file.filled = 0;
  if (count == 0) return 0;
  if (file.toConsole) {
    writeConsoleBytes({file.buffer, static_cast<size_t>(count)});
    return 0;
  }
  return writeOut(file.descriptor, file.buffer, static_cast<size_t>(count));
}

bool isStandardStream(const char (&name)[80]) { return name[0] == 0; }

// Closes without any check; 0 or the error number of the last write.
uint16_t release(OutputTextFile& file) {
  uint16_t result = flush(file);
  if (!isStandardStream(file.name) && ::close(file.descriptor) != 0 && result == 0 &&
      errno != EINTR)  // after EINTR the descriptor is gone all the same
    result = errorNumber(errno, Direction::writing);
  file.state = FileState::closed;
  file.descriptor = -1;
  return result;
}

void release(InputTextFile& file) {
  if (!isStandardStream(file.name)) ::close(file.descriptor);
  if (file.fromConsole) currentTerminal().setCtrlZSuspends(true);
  file.state = FileState::closed;
  file.descriptor = -1;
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
    file.buffer[file.filled++] = endOfFileMark;
  }
  file.position = 0;
}

// True when a byte is at file.buffer[file.position], reading the next block
// when the buffer is used up.
bool available(InputTextFile& file, const void* caller) {
  if (file.position < file.filled) return true;
  if (file.ended) return false;
  if (file.fromConsole) {
    fillFromConsole(file);
    return true;
  }
  const IoResult r = readWaiting(file.descriptor, file.buffer, fileBufferSize);
  if (r.status == IoResult::failed) stopWithErrorAt(errorNumber(r.error, Direction::reading), caller);
  file.position = 0;
  file.filled = static_cast<int>(r.count);
  file.ended = r.status == IoResult::ended;
  return !file.ended;
}

void takePendingLineFeed(InputTextFile& file, const void* caller) {
  if (!file.lineFeedPending) return;
  file.lineFeedPending = false;
  if (available(file, caller) && file.buffer[file.position] == lineFeed) ++file.position;
}

// The first carriage return or Ctrl-Z in [from, to), or to.
const char* lineStop(const char* from, const char* to) {
  if (const void* cr = std::memchr(from, carriageReturn, static_cast<size_t>(to - from)))
    to = static_cast<const char*>(cr);
  if (const void* mark = std::memchr(from, endOfFileMark, static_cast<size_t>(to - from)))
    to = static_cast<const char*>(mark);
  return to;
}

void checkReading(const InputTextFile& file, const void* caller) {
  if (file.state != FileState::reading) stopWithErrorAt(notOpenForReading, caller);
}

void checkWriting(const OutputTextFile& file, const void* caller) {
  if (file.state != FileState::writing) stopWithErrorAt(notOpenForWriting, caller);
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
    if (file.filled == fileBufferSize)
      if (uint16_t error = flush(file)) stopWithErrorAt(error, caller);
  }
}

}  // namespace

uint16_t openForReading(InputTextFile& file, std::string_view name) {
  if (file.state != FileState::closed) release(file);
  keepName(file.name, name);
  file.position = file.filled = 0;
  file.ended = false;
  file.lineFeedPending = false;
  file.fromConsole = false;
  if (name.empty()) {
    file.descriptor = STDIN_FILENO;
    file.fromConsole = currentTerminal().standardInputIsConsole();
  } else {
    const SystemPath path = systemPath(file.name);
    int descriptor;
    do descriptor = open(path.bytes, O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
      int error = errno;
      return error == ENOENT ? missingFileError(path.bytes) : errorNumber(error, Direction::reading);
    }
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
      ::close(descriptor);
      return accessDenied;
    }
    file.descriptor = descriptor;
    file.fromConsole = currentTerminal().isConsole(descriptor);
  }
  // Ctrl-Z ends a file typed at the console, so it must arrive as a key for
  // as long as the file is open instead of suspending the program.
  if (file.fromConsole) currentTerminal().setCtrlZSuspends(false);
  file.state = FileState::reading;
  return 0;
}

uint16_t createForWriting(OutputTextFile& file, std::string_view name) {
  if (file.state != FileState::closed) {
    // The file that was open stays unfinished on a failure; say so rather
    // than open the next one over it.
    if (uint16_t error = release(file)) return error;
  }
  keepName(file.name, name);
  file.filled = 0;
  file.toConsole = false;
  file.characterDevice = false;
  int descriptor;
  if (name.empty()) {
    descriptor = STDOUT_FILENO;
    file.toConsole = currentTerminal().standardOutputIsConsole();
  } else {
    const SystemPath path = systemPath(file.name);
    do descriptor = open(path.bytes, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return errorNumber(errno, Direction::writing);
    file.toConsole = currentTerminal().isConsole(descriptor);
  }
  struct stat status;
  file.characterDevice = fstat(descriptor, &status) == 0 && S_ISCHR(status.st_mode);
  file.descriptor = descriptor;
  file.state = FileState::writing;
  return 0;
}

__attribute__((noinline)) bool atEnd(InputTextFile& file) {
  const void* caller = __builtin_return_address(0);
  checkReading(file, caller);
  takePendingLineFeed(file, caller);
  return !available(file, caller) || file.buffer[file.position] == endOfFileMark;
}

__attribute__((noinline)) Text readLine(InputTextFile& file, uint8_t maxLength) {
  const void* caller = __builtin_return_address(0);
  checkReading(file, caller);
  takePendingLineFeed(file, caller);
  Text line;
  // Copy up to the line end, a block at a time.
  while (line.length < maxLength && available(file, caller)) {
    const char* from = file.buffer + file.position;
    int room = maxLength - line.length;
    const char* to = file.buffer + (file.filled - file.position > room ? file.position + room : file.filled);
    const char* stop = lineStop(from, to);
    std::memcpy(line.bytes + line.length, from, static_cast<size_t>(stop - from));
    line.length = static_cast<uint8_t>(line.length + (stop - from));
    file.position += static_cast<int>(stop - from);
    if (stop < to) break;
  }
  // Skip the rest of the line and its end; a Ctrl-Z stays.
  while (available(file, caller)) {
    const char* from = file.buffer + file.position;
    const char* stop = lineStop(from, file.buffer + file.filled);
    file.position += static_cast<int>(stop - from);
    if (file.position == file.filled) continue;
    if (*stop == carriageReturn) {
      ++file.position;
      if (file.position < file.filled) {
        if (file.buffer[file.position] == lineFeed) ++file.position;
      } else {
        file.lineFeedPending = true;
      }
    }
    break;
  }
  return line;
}

__attribute__((noinline)) void close(InputTextFile& file) {
  if (file.state != FileState::reading) stopWithErrorAt(fileNotOpen, __builtin_return_address(0));
  release(file);
}

__attribute__((noinline)) void close(OutputTextFile& file) {
  const void* caller = __builtin_return_address(0);
  if (file.state != FileState::writing) stopWithErrorAt(fileNotOpen, caller);
  if (uint16_t error = release(file)) stopWithErrorAt(error, caller);
}

bool namesSameFile(const InputTextFile& file, std::string_view name) {
  if (file.state != FileState::reading) return false;
  struct stat input;
  if (fstat(file.descriptor, &input) != 0 || !S_ISREG(input.st_mode)) return false;
  struct stat other;
  if (name.empty()) {
    if (fstat(STDOUT_FILENO, &other) != 0) return false;
  } else {
    char kept[80];
    keepName(kept, name);
    if (stat(systemPath(kept).bytes, &other) != 0) return false;
  }
  return input.st_dev == other.st_dev && input.st_ino == other.st_ino;
}

void OutputTextFile::write(int padding, std::string_view text, const void* caller) {
  checkWriting(*this, caller);
  while (padding > 0) {
    const int n = padding < blankChunk ? padding : blankChunk;
    appendBytes(*this, {blanks.bytes, static_cast<size_t>(n)}, caller);
    padding -= n;
  }
  appendBytes(*this, text, caller);
  // A character device shows each write operation at once.
  if (toConsole || characterDevice)
    if (uint16_t error = flush(*this)) stopWithErrorAt(error, caller);
}

}  // namespace console
