// Every read and write of a file descriptor in the console layer goes
// through here: the terminal, the wake-up pipe, the standard streams and the
// text files. Each call says what it came to, and every caller looks.
//
// SIGPIPE, for the whole process: no write of ours ever raises it. A pipe
// whose reader has gone is the error EPIPE, handed back like any other, so
// that the caller decides (a text file, and the no-terminal mode's screen,
// stop with the failure report). A SIGPIPE sent from outside ends the
// program by its default action, the terminal given back first
// (posix/signals.cc).
#pragma once

#include <cstddef>

namespace console {

struct IoResult {
  enum Status : unsigned char {
    done,     // read: count bytes arrived; write: every byte went
    nothing,  // read: nothing there now (interrupted, or a non-blocking descriptor without data)
    ended,    // read: the end of the input
    failed,   // error holds the errno; a write may have sent count bytes first
  };
  Status status = done;
  int error = 0;
  size_t count = 0;
};

// How long a write may wait for a descriptor that takes nothing at the
// moment (EAGAIN: a terminal whose output is held, a full pipe), in
// milliseconds, -1 for as long as it takes; asked again at every wait.
// Running out fails the write with ETIMEDOUT.
using WaitLimit = int (*)();
int waitForever();
int waitNever();

// Writes every byte, through interruptions and short writes, waiting as the
// limit allows. A write that takes no byte and reports no error fails with
// EIO. Async-signal-safe.
[[nodiscard]] IoResult writeAll(int descriptor, const void* bytes, size_t count, WaitLimit limit);

// One write: done with the bytes it took (count, maybe fewer than given),
// nothing when it took none for now (interrupted, or a non-blocking
// descriptor that is full), or failed. Async-signal-safe.
[[nodiscard]] IoResult writeSome(int descriptor, const void* bytes, size_t count);

// Whether the descriptor is ready to be read (or written) within that many
// milliseconds (-1: as long as it takes); an interruption counts as ready,
// so that the caller tries and looks again.
bool readyWithin(int descriptor, bool writing, int milliseconds);

// Reads what is there, up to capacity bytes, without waiting longer than
// the descriptor itself makes it. Async-signal-safe.
[[nodiscard]] IoResult readSome(int descriptor, void* buffer, size_t capacity);

// The same, but a descriptor that someone made non-blocking is waited for:
// the result is never `nothing`.
[[nodiscard]] IoResult readWaiting(int descriptor, void* buffer, size_t capacity);

}  // namespace console
