#include "console/system/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "console/posix/errors.h"
#include "console/posix/fd_io.h"
#include "console/system/file_io.h"

// The linker's start of the executable image.
extern "C" const char __executable_start[];  // NOLINT(bugprone-reserved-identifier): the linker's name

namespace console {

uintptr_t imageOffset(const void* location) {
  return reinterpret_cast<uintptr_t>(location) - reinterpret_cast<uintptr_t>(__executable_start);
}

const void* imageStart() { return __executable_start; }

// Each open takes the lowest free number, so in this order it takes the
// one closed; should the null device be missing, the number stays free.
// SIGXFSZ ignored before any write, on every path: a file at its size
// limit then fails the write (EFBIG), which the writer reports.
void openClosedStandardStreams() {
  signal(SIGXFSZ, SIG_IGN);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != stream) close(opened);
  }
}

// Our own writes never raise SIGPIPE (posix/fd_io.h); this keeps one sent
// from outside during the report from taking the exit code.
void keepExitCodeOnBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

bool writeToStandardOutput(std::string_view bytes) {
  return writeAll(STDOUT_FILENO, bytes.data(), bytes.size(), waitForever).status == IoResult::done;
}

bool writeToStandardError(std::string_view bytes) {
  return writeAll(STDERR_FILENO, bytes.data(), bytes.size(), waitForever).status == IoResult::done;
}

// The bytes are whole lines: a regular file keeps the whole ones that went.
uint16_t writeThrough(std::FILE* stream, std::string_view bytes) {
  if (std::fflush(stream) != 0) return writingErrorNumber(errno);
  const IoResult r = writeAll(fileno(stream), bytes.data(), bytes.size(), waitForever);
  if (r.status == IoResult::done) return 0;
  cutBack(fileno(stream), pastLastLineFeed(bytes.data(), r.count, 0));
  return writingErrorNumber(r.error);
}

}  // namespace console
