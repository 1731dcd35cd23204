// A preloaded library that makes one call of a program fail: the n-th open,
// read, write or close, with an error or as a short transfer. The fault
// tests run a tool under it for n = 1, 2, ... until the call is not reached.
//
// Set in the environment:
//   IO_FAULT_CALL   open | read | write | close
//   IO_FAULT_AT     n, counted from 1 over that call only
//   IO_FAULT_ERROR  EIO | ENOSPC | EINTR | short | full
//                   (full: the file's disk fills during the n-th write,
//                   which takes half of its bytes; every later write of that
//                   descriptor fails with ENOSPC)
//   IO_FAULT_LOG    a file that gets one line when the fault is injected
//
// Only the program's files count: the descriptors it opened by name and the
// standard streams, never a terminal (whose failure is a hang-up, which
// comes as a signal) nor a pipe of its own making (the wake-up pipe of its
// signal handlers), and no open of /dev/tty.
//
// The real calls go straight to the kernel, so that the library's own work
// (its log) is never counted and no lookup of the next symbol is needed.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class Call { none, open, read, write, close };
enum class Fault { error, shortTransfer, fills };

struct Plan {
  bool loaded = false;
  Call call = Call::none;
  long at = 0;
  Fault fault = Fault::error;
  int error = 0;
  const char* errorName = "";
  const char* log = nullptr;
  long seen = 0;
  int full = -1;  // the descriptor whose disk has filled: it takes no byte more
};

Plan plan;

// Descriptors that the program opened by name.
constexpr int trackedCapacity = 1024;
bool opened[trackedCapacity];

void track(int fd, bool isOpen) {
  if (fd >= 0 && fd < trackedCapacity) opened[fd] = isOpen;
}

Call callNamed(const char* name) {
  if (name == nullptr) return Call::none;
  if (strcmp(name, "open") == 0) return Call::open;
  if (strcmp(name, "read") == 0) return Call::read;
  if (strcmp(name, "write") == 0) return Call::write;
  if (strcmp(name, "close") == 0) return Call::close;
  return Call::none;
}

// Read at the first call rather than in a constructor: a call can come
// before the library's constructors have run.
Plan& currentPlan() {
  if (plan.loaded) return plan;
  plan.loaded = true;
  plan.call = callNamed(getenv("IO_FAULT_CALL"));
  const char* at = getenv("IO_FAULT_AT");
  plan.at = at != nullptr ? strtol(at, nullptr, 10) : 0;
  const char* error = getenv("IO_FAULT_ERROR");
  if (error == nullptr) error = "";
  plan.errorName = error;
  if (strcmp(error, "short") == 0) {
    plan.fault = Fault::shortTransfer;
  } else if (strcmp(error, "full") == 0) {
    plan.fault = Fault::fills;
  } else {
    plan.fault = Fault::error;
    plan.error = strcmp(error, "ENOSPC") == 0 ? ENOSPC : strcmp(error, "EINTR") == 0 ? EINTR : EIO;
  }
  plan.log = getenv("IO_FAULT_LOG");
  return plan;
}

bool isTerminal(int fd) {
  struct termios modes;
  return syscall(SYS_ioctl, fd, TCGETS, &modes) == 0;
}

void appendText(char*& out, const char* end, const char* text) {
  while (*text != 0 && out < end) *out++ = *text++;
}

void appendNumber(char*& out, const char* end, long value) {
  char digits[24];
  int n = 0;
  if (value < 0) {
    appendText(out, end, "-");
    value = -value;
  }
  do digits[n++] = static_cast<char>('0' + value % 10);
  while ((value /= 10) != 0);
  while (n > 0 && out < end) *out++ = digits[--n];
}

// "<call> <n> <error> <fd or path>"
void noteInjected(const char* call, int fd, const char* path) {
  if (plan.log == nullptr) return;
  char line[512];
  char* out = line;
  const char* end = line + sizeof line - 1;
  appendText(out, end, call);
  appendText(out, end, " ");
  appendNumber(out, end, plan.at);
  appendText(out, end, " ");
  appendText(out, end, plan.errorName);
  appendText(out, end, " ");
  if (path != nullptr)
    appendText(out, end, path);
  else
    appendNumber(out, end, fd);
  *out++ = '\n';
  long logFd = syscall(SYS_openat, AT_FDCWD, plan.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (logFd < 0) return;
  syscall(SYS_write, logFd, line, out - line);
  syscall(SYS_close, logFd);
}

// Whether the call is on one of the program's files.
bool counts(int fd, const char* path) {
  if (path != nullptr) return strcmp(path, "/dev/tty") != 0;
  const bool file = fd <= STDERR_FILENO || (fd < trackedCapacity && opened[fd]);
  return file && !isTerminal(fd);
}

// Whether this call is the one to fail.
bool strikes(Call call, int fd, const char* path) {
  Plan& p = currentPlan();
  if (p.call != call || !counts(fd, path)) return false;
  return ++p.seen == p.at;
}

long failWith(int error) {
  errno = error;
  return -1;
}

// syscall() sets errno as the libc wrappers do.
long rawOpen(int directory, const char* path, int flags, mode_t mode) {
  return syscall(SYS_openat, directory, path, flags, mode);
}

int openAt(int directory, const char* path, int flags, mode_t mode) {
  if (strikes(Call::open, -1, path)) {
    noteInjected("open", -1, path);
    // An open has nothing to shorten: a short fault fails it like EINTR.
    return static_cast<int>(failWith(plan.fault == Fault::error ? plan.error : EINTR));
  }
  const int fd = static_cast<int>(rawOpen(directory, path, flags, mode));
  track(fd, true);
  return fd;
}

mode_t modeArgument(int flags, va_list arguments) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) return static_cast<mode_t>(va_arg(arguments, int));
  return 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAt(AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAt(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAt(directory, path, flags, mode);
}

// What a fortified build calls instead.
int __open_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }

ssize_t read(int fd, void* bytes, size_t count) {
  if (strikes(Call::read, fd, nullptr)) {
    noteInjected("read", fd, nullptr);
    if (plan.fault == Fault::error) return failWith(plan.error);
    if (count > 1) count /= 2;
  }
  return syscall(SYS_read, fd, bytes, count);
}

ssize_t __read_chk(int fd, void* bytes, size_t count, size_t) { return read(fd, bytes, count); }

ssize_t write(int fd, const void* bytes, size_t count) {
  if (fd == plan.full) return failWith(ENOSPC);
  if (strikes(Call::write, fd, nullptr)) {
    noteInjected("write", fd, nullptr);
    if (plan.fault == Fault::error) return failWith(plan.error);
    if (count > 1) count /= 2;
    if (plan.fault == Fault::fills) plan.full = fd;
  }
  return syscall(SYS_write, fd, bytes, count);
}

int close(int fd) {
  const bool strike = strikes(Call::close, fd, nullptr);
  track(fd, false);
  if (strike) {
    noteInjected("close", fd, nullptr);
    // As on Linux: the descriptor is gone whatever close reports.
    syscall(SYS_close, fd);
    return static_cast<int>(failWith(plan.fault == Fault::error ? plan.error : EINTR));
  }
  return static_cast<int>(syscall(SYS_close, fd));
}

}  // extern "C"
