#include "console/posix/fd_io.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace console {
namespace {

struct Pipe {
  int readEnd = -1, writeEnd = -1;
  Pipe() {
    int ends[2];
    if (pipe(ends) == 0) readEnd = ends[0], writeEnd = ends[1];
  }
  ~Pipe() { closeRead(), closeWrite(); }
  void closeRead() {
    if (readEnd >= 0) ::close(readEnd);
    readEnd = -1;
  }
  void closeWrite() {
    if (writeEnd >= 0) ::close(writeEnd);
    writeEnd = -1;
  }
};

void makeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A write with SIGPIPE at its default action, under which a raised signal
// would end the test binary; and whether one was left pending after it.
struct WriteUnderSigpipe {
  IoResult result;
  bool sigpipePending = false;
};

WriteUnderSigpipe writeUnderDefaultSigpipe(const std::function<IoResult()>& write) {
  struct sigaction standard = {}, saved;
  standard.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &standard, &saved);
  WriteUnderSigpipe w{write()};
  sigset_t pending;
  sigpending(&pending);
  w.sigpipePending = sigismember(&pending, SIGPIPE);
  sigaction(SIGPIPE, &saved, nullptr);
  return w;
}

// The write must come back with EPIPE and leave nothing pending.
TEST(FdIo, PipeWithoutReaderIsAnErrorNotASignal) {
  Pipe p;
  p.closeRead();
  const WriteUnderSigpipe w = writeUnderDefaultSigpipe([&] { return writeAll(p.writeEnd, "lost", 4, waitForever); });
  EXPECT_EQ(w.result.status, IoResult::failed);
  EXPECT_EQ(w.result.error, EPIPE);
  EXPECT_FALSE(w.sigpipePending);
}

// The reader goes while a write waits for room: the kernel then raises
// SIGPIPE although the write returns the part it took. Nothing may be left
// pending for the default action to end the program with.
TEST(FdIo, ReaderGoneDuringAWriteRaisesNoSignal) {
  Pipe p;
  const std::vector<char> big(1 << 20, 'x');  // more than any pipe buffer
  bool filled = false;
  const WriteUnderSigpipe w = writeUnderDefaultSigpipe([&] {
    std::thread reader([&p, &filled] {
      // The write waits for room once the pipe takes no more.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!(filled = !readyWithin(p.writeEnd, true, 0)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      p.closeRead();
    });
    const IoResult r = writeAll(p.writeEnd, big.data(), big.size(), waitForever);
    reader.join();
    return r;
  });
  EXPECT_TRUE(filled) << "the pipe still had room after 10 s";
  EXPECT_EQ(w.result.status, IoResult::failed);
  EXPECT_EQ(w.result.error, EPIPE);
  EXPECT_GT(w.result.count, 0u) << "the pipe took a part before its reader went";
  EXPECT_FALSE(w.sigpipePending);
}

TEST(FdIo, FullDescriptorFailsAtTheLimitAfterWhatFits) {
  Pipe p;
  makeNonBlocking(p.writeEnd);
  const std::vector<char> big(1 << 20, 'x');  // more than any pipe buffer
  const IoResult r = writeAll(p.writeEnd, big.data(), big.size(), waitNever);
  EXPECT_EQ(r.status, IoResult::failed);
  EXPECT_EQ(r.error, ETIMEDOUT);
  EXPECT_GT(r.count, 0u);
  EXPECT_LT(r.count, big.size());
}

TEST(FdIo, OneWriteSaysWhatItCameTo) {
  Pipe p;
  makeNonBlocking(p.writeEnd);
  const std::vector<char> big(1 << 20, 'x');
  IoResult r = writeSome(p.writeEnd, big.data(), big.size());
  EXPECT_EQ(r.status, IoResult::done);
  EXPECT_GT(r.count, 0u);
  EXPECT_LT(r.count, big.size()) << "a pipe takes part of it";
  EXPECT_FALSE(readyWithin(p.writeEnd, true, 0));
  EXPECT_EQ(writeSome(p.writeEnd, "x", 1).status, IoResult::nothing);
  EXPECT_TRUE(readyWithin(p.readEnd, false, 0));

  p.closeRead();
  r = writeSome(p.writeEnd, "x", 1);
  EXPECT_EQ(r.status, IoResult::failed);
  EXPECT_EQ(r.error, EPIPE);
}

TEST(FdIo, ReadSaysWhatItCameTo) {
  Pipe p;
  makeNonBlocking(p.readEnd);
  char buffer[8];
  EXPECT_EQ(readSome(p.readEnd, buffer, sizeof buffer).status, IoResult::nothing);

  ASSERT_EQ(writeAll(p.writeEnd, "abc", 3, waitForever).status, IoResult::done);
  IoResult r = readSome(p.readEnd, buffer, sizeof buffer);
  EXPECT_EQ(r.status, IoResult::done);
  EXPECT_EQ(std::string(buffer, r.count), "abc");

  ASSERT_EQ(writeAll(p.writeEnd, "d", 1, waitForever).status, IoResult::done);
  p.closeWrite();
  r = readWaiting(p.readEnd, buffer, sizeof buffer);
  EXPECT_EQ(r.status, IoResult::done);
  EXPECT_EQ(r.count, 1u);
  EXPECT_EQ(readWaiting(p.readEnd, buffer, sizeof buffer).status, IoResult::ended);

  r = readSome(-1, buffer, sizeof buffer);
  EXPECT_EQ(r.status, IoResult::failed);
  EXPECT_EQ(r.error, EBADF);
}

}  // namespace
}  // namespace console
