#include "console/system/windows_errors.h"
#include "console/system/error_numbers.h"

namespace console {

namespace {

// The codes by their numbers, so that this compiles without <windows.h>.
enum : uint32_t {
  errorFileNotFound = 2,
  errorPathNotFound = 3,
  errorTooManyOpenFiles = 4,
  errorAccessDenied = 5,
  errorInvalidDrive = 15,
  errorWriteProtect = 19,  // 19..31: the device failures, in the order of 150..162
  errorGenFailure = 31,
  errorSharingViolation = 32,
  errorLockViolation = 33,
  errorHandleEof = 38,
  errorHandleDiskFull = 39,
  errorBadNetPath = 53,
  errorNetworkAccessDenied = 65,
  errorBadNetName = 67,
  errorCannotMake = 82,
  errorBrokenPipe = 109,
  errorDiskFull = 112,
  errorInvalidName = 123,
  errorBadPathname = 161,
  errorFilenameExcedRange = 206,
  errorNoData = 232,            // the pipe is being closed
  errorPipeNotConnected = 233,  // no process at the pipe's other end (wine's broken pipe)
  errorDirectory = 267,
  errorDeleteFailed = 303,  // a file about to be deleted cannot be opened
  errorNotReadyForRemoval = 1006,
  errorIoDevice = 1117,
  errorCantResolveFilename = 1921,  // symbolic links that lead nowhere
};

struct SystemError {
  uint32_t error;
  uint16_t reading;
  uint16_t writing;
};
constexpr SystemError systemErrors[] = {
    {errorFileNotFound, fileNotFound, pathNotFound},  // creating makes the file: only a folder can be missing
    {errorPathNotFound, pathNotFound, pathNotFound},
    {errorInvalidDrive, pathNotFound, pathNotFound},
    {errorBadNetPath, pathNotFound, pathNotFound},
    {errorBadNetName, pathNotFound, pathNotFound},
    {errorInvalidName, pathNotFound, pathNotFound},  // no such path can exist
    {errorBadPathname, pathNotFound, pathNotFound},
    {errorFilenameExcedRange, pathNotFound, pathNotFound},
    {errorDirectory, pathNotFound, pathNotFound},
    {errorCantResolveFilename, pathNotFound, pathNotFound},
    {errorTooManyOpenFiles, tooManyOpenFiles, tooManyOpenFiles},
    {errorAccessDenied, accessDenied, accessDenied},  // also a folder opened as a file
    {errorNetworkAccessDenied, accessDenied, accessDenied},
    {errorSharingViolation, accessDenied, accessDenied},  // open elsewhere without sharing
    {errorLockViolation, accessDenied, accessDenied},
    {errorCannotMake, accessDenied, accessDenied},
    {errorDeleteFailed, accessDenied, accessDenied},
    {errorDiskFull, diskWriteError, diskWriteError},
    {errorHandleDiskFull, diskWriteError, diskWriteError},
    // A pipe whose writer has gone has ended; one whose reader has gone
    // takes nothing more, like a full disk.
    {errorBrokenPipe, 0, diskWriteError},
    {errorNoData, 0, diskWriteError},
    {errorPipeNotConnected, 0, diskWriteError},
    {errorHandleEof, 0, diskWriteError},
    {errorNotReadyForRemoval, driveNotReady, driveNotReady},
    {errorIoDevice, dataError, writeFault},
};

}  // namespace

uint16_t fileErrorOfWindowsError(uint32_t windowsError, FileAccess access) {
  // The system's device failures are the tools' 150..162 in the same order:
  // write-protected, unknown unit, not ready, ..., general failure.
  if (windowsError >= errorWriteProtect && windowsError <= errorGenFailure)
    return static_cast<uint16_t>(writeProtected + (windowsError - errorWriteProtect));
  for (const SystemError& e : systemErrors)
    if (e.error == windowsError) return access == FileAccess::reading ? e.reading : e.writing;
  return generalFailure;
}

}  // namespace console
