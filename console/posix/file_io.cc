#include "console/system/file_io.h"
#include "console/system/error_numbers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "console/posix/errors.h"
#include "console/posix/fd_io.h"
#include "console/terminal/terminal.h"
#include "console/text/cp437.h"
#include "console/text/text.h"
#include "console/text_file_seam.h"

namespace console {

namespace {

// The typed name as the system gets it: file names are UTF-8.
struct SystemPath {
  char bytes[Text::capacity * 3 + 1];
};

SystemPath systemPath(const char* name) {
  SystemPath path;
  int length = cp437ToUtf8({name, std::strlen(name)}, path.bytes, sizeof path.bytes - 1);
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

int descriptorOf(FileHandle file) { return static_cast<int>(file); }

bool statusOf(FileHandle file, struct stat& status) { return fstat(descriptorOf(file), &status) == 0; }

FileTransfer transferOf(const IoResult& r, bool writing) {
  FileTransfer t;
  t.count = r.count;
  switch (r.status) {
    case IoResult::done: t.status = FileTransfer::done; break;
    case IoResult::nothing: t.status = FileTransfer::nothing; break;
    case IoResult::ended: t.status = FileTransfer::ended; break;
    case IoResult::failed:
      t.status = FileTransfer::failed;
      t.error = writing ? writingErrorNumber(r.error) : readingErrorNumber(r.error);
      break;
  }
  return t;
}

}  // namespace

FileHandle standardInputFile() { return STDIN_FILENO; }
FileHandle standardOutputFile() { return STDOUT_FILENO; }

uint16_t openExistingFile(const char* name, FileHandle& handle) {
  const SystemPath path = systemPath(name);
  int descriptor;
  // Non-blocking: a FIFO opens at once, and its first read waits for the
  // writer where a stop can end the wait. The reads wait for the
  // descriptor in any case.
  do descriptor = open(path.bytes, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    const int error = errno;
    return error == ENOENT ? missingFileError(path.bytes) : readingErrorNumber(error);
  }
  struct stat status;
  if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return accessDenied;
  }
  handle = descriptor;
  return 0;
}

// A disk file is taken under an exclusive lock before it is emptied: a
// second writer (another blockmap on the same report) is refused while the
// first's lines are still coming, and changes none of them. The lock goes
// with the descriptor. A FIFO or a device has no content to lose; a file
// system that keeps no locks is written as before.
uint16_t lockAndEmpty(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  int locked;
  do locked = flock(descriptor, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) return accessDenied;
  if (ftruncate(descriptor, 0) != 0) return writingErrorNumber(errno);
  return 0;
}

// Non-blocking, so that a FIFO without a reader is not a wait that no stop
// can end: ENXIO says so, and the open is tried again until a reader comes.
// Without O_TRUNC: the file is emptied only once it is locked.
uint16_t createFile(const char* name, FileHandle& handle, const void* caller) {
  const SystemPath path = systemPath(name);
  constexpr int flags = O_CREAT | O_WRONLY | O_NONBLOCK | O_CLOEXEC;
  for (;;) {
    const int descriptor = open(path.bytes, flags, 0666);
    if (descriptor >= 0) {
      if (const uint16_t error = lockAndEmpty(descriptor)) {
        ::close(descriptor);
        return error;
      }
      handle = descriptor;
      return 0;
    }
    const int error = errno;
    struct stat status;
    const bool noReaderYet = error == ENXIO && stat(path.bytes, &status) == 0 && S_ISFIFO(status.st_mode);
    if (error != EINTR && !noReaderYet) return writingErrorNumber(error);
    actOnStops(caller);
    if (noReaderYet) currentTerminal().waitForDescriptor(noFile, true, 100);
  }
}

FileTransfer readSomeOf(FileHandle file, void* buffer, size_t capacity) {
  return transferOf(readSome(descriptorOf(file), buffer, capacity), false);
}

FileTransfer writeSomeTo(FileHandle file, const void* bytes, size_t count) {
  return transferOf(writeSome(descriptorOf(file), bytes, count), true);
}

bool fileReadyWithin(FileHandle file, bool writing, int milliseconds) {
  return readyWithin(descriptorOf(file), writing, milliseconds);
}

uint16_t closeFile(FileHandle file) {
  // After EINTR the descriptor is gone all the same.
  if (::close(descriptorOf(file)) != 0 && errno != EINTR) return writingErrorNumber(errno);
  return 0;
}

void cutBack(FileHandle file, size_t bytes) {
  struct stat status;
  if (bytes == 0 || !statusOf(file, status) || !S_ISREG(status.st_mode)) return;
  const int descriptor = descriptorOf(file);
  const off_t end = lseek(descriptor, 0, SEEK_CUR);
  const off_t cut = static_cast<off_t>(bytes);
  if (end != status.st_size || end < cut) return;
  if (ftruncate(descriptor, end - cut) == 0) lseek(descriptor, end - cut, SEEK_SET);
}

bool isCharacterDevice(FileHandle file) {
  struct stat status;
  return statusOf(file, status) && S_ISCHR(status.st_mode);
}

bool isDiskFile(FileHandle file) {
  struct stat status;
  return statusOf(file, status) && S_ISREG(status.st_mode);
}

bool sameFile(FileHandle file, FileHandle other) {
  struct stat a, b;
  return statusOf(file, a) && statusOf(other, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool namesFile(FileHandle file, const char* name) {
  struct stat a, b;
  return statusOf(file, a) && stat(systemPath(name).bytes, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace console
