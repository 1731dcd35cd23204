#include "console/posix/errors.h"
#include "console/system/error_numbers.h"

#include <errno.h>

namespace console {

namespace {

struct SystemError {
  int error;
  uint16_t reading;
  uint16_t writing;
};
// clang-format off
constexpr SystemError systemErrors[] = {
    // Reading: the file is missing (a missing directory is told apart at
    // the open). Creating makes the file, so only its directory can be missing.
    {ENOENT, fileNotFound, pathNotFound},
    {ENOTDIR, pathNotFound, pathNotFound},       // a part of the path is a file
    {ENAMETOOLONG, pathNotFound, pathNotFound},  // no such path can exist
    {ELOOP, pathNotFound, pathNotFound},         // symbolic links that lead nowhere
    {EMFILE, tooManyOpenFiles, tooManyOpenFiles},  // too many open files: process
    {ENFILE, tooManyOpenFiles, tooManyOpenFiles},  // ... or system
    {EACCES, accessDenied, accessDenied},
    {EPERM, accessDenied, accessDenied},
    {EISDIR, accessDenied, accessDenied},   // a directory is no text file
    {ETXTBSY, accessDenied, accessDenied},  // a running program is not written over
    {EROFS, writeProtected, writeProtected},  // read-only file system: a write-protected medium
    {ENXIO, driveNotReady, driveNotReady},    // no device behind the name: drive not ready
    {ENODEV, driveNotReady, driveNotReady},
#ifdef ENOMEDIUM
    {ENOMEDIUM, driveNotReady, driveNotReady},
#endif
    {EIO, dataError, writeFault},  // a media error: a data error when read, a write fault when written
    {ENOSPC, diskWriteError, diskWriteError},  // the disk is full
    {EDQUOT, diskWriteError, diskWriteError},  // ... or the user's share of it
    {EFBIG, diskWriteError, diskWriteError},   // ... or the file has reached its limit
    {EPIPE, diskWriteError, diskWriteError},   // the reader of a pipe has gone: nothing taken
    {EBADF, notOpenForReading, notOpenForWriting},  // a descriptor open the other way only (1</dev/null)
};
// clang-format on

}  // namespace

uint16_t readingErrorNumber(int error) {
  for (const SystemError& e : systemErrors)
    if (e.error == error) return e.reading;
  return generalFailure;
}

uint16_t writingErrorNumber(int error) {
  for (const SystemError& e : systemErrors)
    if (e.error == error) return e.writing;
  return generalFailure;
}

}  // namespace console
