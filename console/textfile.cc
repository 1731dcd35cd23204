#include "console/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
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

// The end of what can be read in the buffer: its first Ctrl-Z, or its end.
// Found once a block, so that a line is then looked at only once.
void findMark(InputTextFile& file) {
  const void* mark = std::memchr(file.buffer, endOfFileMark, static_cast<size_t>(file.filled));
  file.limit = mark != nullptr ? static_cast<int>(static_cast<const char*>(mark) - file.buffer) : file.filled;
}

// Reads the next block once the buffer is used up: true when a byte before
// a Ctrl-Z or the end then stands at file.position. A Ctrl-Z stays where it is.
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
    const IoResult r = readWaiting(file.descriptor, file.buffer, fileBufferSize);
    if (r.status == IoResult::failed) stopWithErrorAt(errorNumber(r.error, Direction::reading), caller);
    file.position = 0;
    file.filled = static_cast<int>(r.count);
    file.ended = r.status == IoResult::ended;
  }
  findMark(file);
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

// One bit for each of the 32 bytes at p, set for a carriage return. The
// lowest set bit is exact; the word-wise way may set false bits, but only
// above a true one.
uint32_t returnBits(const char* p) {
#if defined(__SSE2__)
  const __m128i returns = _mm_set1_epi8(carriageReturn);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, returns))) |
         static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, returns))) << 16;
#else
  constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  constexpr uint64_t returns = ones * static_cast<uint8_t>(carriageReturn);
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    uint64_t word;
    std::memcpy(&word, p + 8 * i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);  // first byte lowest
    const uint64_t x = word ^ returns;
    const uint64_t found = ((x - ones) & ~x & highs) >> 7;
    bits |= static_cast<uint32_t>((found * 0x0102040810204080) >> 56) << (8 * i);
  }
  return bits;
#endif
}

// Where a look along a line stopped: at its carriage return, or at the end
// of what the buffer holds; and the line's length so far.
struct Scanned {
  const char* stop;
  size_t length;
};

// Looks for the carriage return in [p, end), copying the bytes before it to
// out after the length bytes there (those beyond a text's capacity are passed
// over). 32 bytes at a time, without a branch on where in them the carriage
// return is: most lines fit in one such step, so the loop ends the same way
// line after line; a call of memchr and memcpy for each line would cost more
// than its bytes. Everything in locals, as the stores through char may alias
// anything in memory.
Scanned scanLine(const char* p, const char* end, char* out, size_t length) {
  constexpr size_t step = 32;
  while (static_cast<size_t>(end - p) >= step) {
    if (length + step <= Text::capacity)
      std::memcpy(out + length, p, step);
    else if (length < Text::capacity)
      std::memcpy(out + length, p, Text::capacity - length);
    const uint32_t bits = returnBits(p);
    if (bits != 0) {
      const size_t before = static_cast<size_t>(std::countr_zero(bits));
      return {p + before, length + before};
    }
    length += step;
    p += step;
  }
  for (; p < end && *p != carriageReturn; ++p, ++length)
    if (length < Text::capacity) out[length] = *p;
  return {p, length};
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
  file.position = file.filled = file.limit = 0;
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
  struct stat status;
  file.mayWait = fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode);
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

__attribute__((noinline)) bool atEndSlowly(InputTextFile& file) {
  const void* caller = __builtin_return_address(0);
  checkReading(file, caller);
  takePendingLineFeed(file, caller);
  return !available(file, caller);
}

__attribute__((noinline)) Text readLine(InputTextFile& file, uint8_t maxLength) {
  const void* caller = __builtin_return_address(0);
  checkReading(file, caller);
  takePendingLineFeed(file, caller);
  Text line;
  size_t length = 0;  // of the line so far, beyond maxLength too
  // One look at each byte: up to the carriage return, copying what fits and
  // passing over the rest; a line may go on in the next block.
  while (available(file, caller)) {
    const char* const buffer = file.buffer;
    const int limit = file.limit;
    const Scanned scanned = scanLine(buffer + file.position, buffer + limit, line.bytes, length);
    length = scanned.length;
    int position = static_cast<int>(scanned.stop - buffer);
    if (position == limit) {
      file.position = position;
      continue;
    }
    ++position;  // the carriage return
    if (position < limit) {
      if (buffer[position] == lineFeed) ++position;
    } else if (position == file.filled) {
      file.lineFeedPending = true;
    }
    file.position = position;
    break;
  }
  line.length = static_cast<uint8_t>(length < maxLength ? length : maxLength);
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
