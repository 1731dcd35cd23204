#include "console/posix/fd_io.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace console {

namespace {

// write() with SIGPIPE held back: a pipe without reader gives EPIPE (or a
// part written) and no signal. The signal that such a write raises waits
// while blocked and is taken away before the mask comes back.
ssize_t writeWithoutSigpipe(int descriptor, const void* bytes, size_t count) {
  sigset_t sigpipe, previous;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  sigprocmask(SIG_BLOCK, &sigpipe, &previous);
  const ssize_t written = write(descriptor, bytes, count);
  const int error = errno;
  // A reader that goes during the write raises it after a part was taken,
  // too: the write then returns that part.
  const bool readerMayHaveGone = written < 0 ? error == EPIPE : static_cast<size_t>(written) < count;
  if (readerMayHaveGone && !sigismember(&previous, SIGPIPE)) {
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      const timespec noWait = {0, 0};
      sigtimedwait(&sigpipe, nullptr, &noWait);
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

// Waits until the descriptor is ready for event or the limit runs out; 0 or
// the errno.
int waitUntilReady(int descriptor, short event, int milliseconds) {
  pollfd p = {descriptor, event, 0};
  const int ready = poll(&p, 1, milliseconds);
  if (ready > 0 || (ready < 0 && errno == EINTR)) return 0;  // interrupted: the caller tries again
  return ready == 0 ? ETIMEDOUT : errno;
}

}  // namespace

IoResult writeSome(int descriptor, const void* bytes, size_t count) {
  IoResult result;
  if (count == 0) return result;
  const ssize_t written = writeWithoutSigpipe(descriptor, bytes, count);
  if (written > 0) {
    result.count = static_cast<size_t>(written);
  } else if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    result.status = IoResult::nothing;
  } else {
    result.status = IoResult::failed;
    result.error = written == 0 ? ENOSPC : errno;  // nothing taken and no reason given: no room
  }
  return result;
}

bool readyWithin(int descriptor, bool writing, int milliseconds) {
  return waitUntilReady(descriptor, writing ? POLLOUT : POLLIN, milliseconds) == 0;
}

int waitForever() { return -1; }
int waitNever() { return 0; }

IoResult writeAll(int descriptor, const void* bytes, size_t count, WaitLimit limit) {
  const char* next = static_cast<const char*>(bytes);
  IoResult result;
  while (result.count < count) {
    const ssize_t written = writeWithoutSigpipe(descriptor, next + result.count, count - result.count);
    if (written > 0) {
      result.count += static_cast<size_t>(written);
      continue;
    }
    int error = written == 0 ? ENOSPC : errno;  // nothing taken and no reason given: no room
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      const int milliseconds = limit();
      error = milliseconds == 0 ? ETIMEDOUT : waitUntilReady(descriptor, POLLOUT, milliseconds);
      if (error == 0) continue;
    }
    result.status = IoResult::failed;
    result.error = error;
    return result;
  }
  return result;
}

IoResult readSome(int descriptor, void* buffer, size_t capacity) {
  IoResult result;
  const ssize_t got = read(descriptor, buffer, capacity);
  if (got > 0) {
    result.count = static_cast<size_t>(got);
  } else if (got == 0) {
    result.status = IoResult::ended;
  } else if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
    result.status = IoResult::nothing;
  } else {
    result.status = IoResult::failed;
    result.error = errno;
  }
  return result;
}

IoResult readWaiting(int descriptor, void* buffer, size_t capacity) {
  for (;;) {
    IoResult result = readSome(descriptor, buffer, capacity);
    if (result.status != IoResult::nothing) return result;
    if (const int error = waitUntilReady(descriptor, POLLIN, -1)) {
      result.status = IoResult::failed;
      result.error = error;
      return result;
    }
  }
}

}  // namespace console
