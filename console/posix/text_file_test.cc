// The text files where they meet POSIX: the standard descriptors, the
// limits of a process, devices, FIFOs and links.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/text_files/text_file.h"
#include "tests/support/text_file_test.h"

namespace console {
namespace {

namespace fs = std::filesystem;
using test_support::TextFileTest;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Puts a file in place of a standard descriptor for the life of the object.
struct RedirectedDescriptor {
  int descriptor;
  int saved;
  RedirectedDescriptor(int descriptor, const fs::path& file, int flags)
      : descriptor(descriptor), saved(dup(descriptor)) {
    std::fflush(stdout);
    int opened = open(file.c_str(), flags | O_CLOEXEC, 0666);
    dup2(opened, descriptor);
    ::close(opened);
  }
  ~RedirectedDescriptor() {
    if (saved < 0) {  // it was closed before
      ::close(descriptor);
      return;
    }
    dup2(saved, descriptor);
    ::close(saved);
  }
};

bool descriptorOpen(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

// SIGPIPE at its default action (ending the process) for the life of the
// object, whatever an earlier test left it at.
struct DefaultSigpipe {
  struct sigaction saved;
  DefaultSigpipe() {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, &saved);
  }
  ~DefaultSigpipe() { sigaction(SIGPIPE, &saved, nullptr); }
};

// Whoever feeds a pipe may wait for what the program shows: the console's
// frame held back goes out before each read. A disk file never waits.
TEST_F(TextFileTest, AReadThatMayWaitShowsTheScreenFirst) {
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "disk file");
    terminal.frame = 10;
    terminal.now = 1000;
    initConsole(terminal);
    writeFile("disk", "line\r\n");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "line\r\n", 6), 6);
    ::close(ends[1]);
    const std::string name = pipe ? "/dev/fd/" + std::to_string(ends[0]) : path("disk");
    ASSERT_EQ(openForReading(*in, name), 0);
    writeText(consoleSink, "shown ");
    writeText(consoleSink, "held");
    EXPECT_EQ(readLine(*in, 255), "line");
    EXPECT_EQ(terminal.row(1).substr(0, 10), pipe ? "shown held" : "shown     ");
    close(*in);
    ::close(ends[0]);
  }
}

TEST_F(TextFileTest, EmptyNameReadsStandardInputAndLeavesItOpen) {
  writeFile("input", "piped\r\nlines");
  terminal.inputIsConsole = false;
  RedirectedDescriptor redirect(STDIN_FILENO, path("input"), O_RDONLY);
  ASSERT_EQ(openForReading(*in, ""), 0);
  EXPECT_THAT(readAll(), ElementsAreArray({"piped", "lines"}));
  close(*in);
  EXPECT_TRUE(descriptorOpen(STDIN_FILENO));
}

TEST_F(TextFileTest, EmptyNameWritesStandardOutputAndLeavesItOpen) {
  terminal.outputIsConsole = false;
  {
    RedirectedDescriptor redirect(STDOUT_FILENO, path("output"), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_EQ(createForWriting(*out, ""), 0);
    writeText(*out, "to standard output");
    close(*out);
    EXPECT_TRUE(descriptorOpen(STDOUT_FILENO));
  }
  EXPECT_EQ(contents("output"), "to standard output");
}

TEST_F(TextFileTest, OpeningAgainLeavesNoDescriptorBehind) {
  writeFile("a", "from a");
  writeFile("b", "from b");
  auto openDescriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  ASSERT_EQ(openForReading(*in, path("a")), 0);
  auto before = openDescriptors();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(openForReading(*in, path(i % 2 ? "a" : "b")), 0);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(readLine(*in, 255), "from a");
  close(*in);
}

TEST_F(TextFileTest, TooManyOpenFilesIsError4) {
  writeFile("plain", "x");
  rlimit saved;
  getrlimit(RLIMIT_NOFILE, &saved);
  int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  setrlimit(RLIMIT_NOFILE, &tight);
  uint16_t reading = openForReading(*in, path("plain"));
  uint16_t writing = createForWriting(*out, path("report"));
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(reading, 4);
  EXPECT_EQ(writing, 4);
}

// A character device is written at every write: the full device shows at once.
TEST_F(TextFileTest, FullDeviceFailsAtTheWrite) {
  EXPECT_EQ(stopCode([&] {
              ASSERT_EQ(createForWriting(*out, "/dev/full"), 0);
              writeInteger(*out, 1);
            }),
            101);
  EXPECT_THAT(screenText(), HasSubstr("Runtime error 101 at "));
}

// Not killed by SIGPIPE, which would leave a terminal in raw mode.
TEST_F(TextFileTest, PipeWithoutReaderFailsWithTheReport) {
  EXPECT_EQ(stopCode([&] {
              DefaultSigpipe sigpipe;
              std::string fifo = path("fifo");
              ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
              int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              ASSERT_GE(reader, 0);
              ASSERT_EQ(createForWriting(*out, fifo), 0);
              ::close(reader);
              writeText(*out, "lost");
              close(*out);
            }),
            101);
  EXPECT_THAT(screenText(), HasSubstr("Runtime error 101 at "));
}

TEST_F(TextFileTest, FullDiskFileFailsAtCloseAndIsClosed) {
  // No full disk to be had here: /dev/full with its device flag taken away
  // stands for one, so the bytes wait in the buffer and the close fails.
  ASSERT_EQ(createForWriting(*out, "/dev/full"), 0);
  out->characterDevice = false;
  writeText(*out, "buffered");
  EXPECT_EQ(stopCode([&] { close(*out); }), 101);
  EXPECT_EQ(out->state, FileState::closed);
}

// A write that fails part of the way (here at a file-size limit) leaves the
// file ending at its last whole line.
TEST_F(TextFileTest, FailedWriteCutsTheFileBackToItsLastLineEnd) {
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit limit = before;
  limit.rlim_cur = 100;
  ASSERT_EQ(createForWriting(*out, path("report")), 0);
  setrlimit(RLIMIT_FSIZE, &limit);
  writeText(*out, std::string(38, 'a') + "\r\n" + std::string(38, 'b') + "\r\n" + std::string(38, 'c') + "\r\n");
  const int code = stopCode([&] { flush(*out); });
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(contents("report"), std::string(38, 'a') + "\r\n" + std::string(38, 'b') + "\r\n");
}

// Neither end of a FIFO opens into a wait that nothing can end: reading
// opens at once and waits at the read; creating waits for a reader while
// acting on the stops.
TEST_F(TextFileTest, FifosOpenWithoutAWaitThatCannotEnd) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(openForReading(*in, fifo), 0) << "no writer yet";
  const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "from the writer\r\n", 17), 17);
  ::close(writer);
  EXPECT_EQ(readLine(*in, 255), "from the writer");
  EXPECT_TRUE(atEnd(*in));
  close(*in);

  terminal.pressBreakNow();
  EXPECT_EQ(stopCode([&] { createForWriting(*out, fifo); }), 255) << "no reader";
}

TEST_F(TextFileTest, NamesSameFileSeesThroughOtherNames) {
  writeFile("listing", "x");
  writeFile("other", "y");
  fs::create_hard_link(path("listing"), path("hard"));
  fs::create_symlink(path("listing"), path("soft"));
  EXPECT_FALSE(namesSameFile(*in, path("listing"))) << "not open yet";
  ASSERT_EQ(openForReading(*in, path("listing")), 0);

  struct {
    std::string name;
    bool same;
    // clang-format off
  } const cases[] = {
      {path("listing"), true},
      {(dir.path() / "." / "listing").string(), true},
      {path("hard"), true},
      {path("soft"), true},
      {path("other"), false},
      {path("missing"), false},
      {path(""), false},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(namesSameFile(*in, c.name), c.same) << c.name;

  {
    RedirectedDescriptor redirect(STDOUT_FILENO, path("listing"), O_WRONLY | O_APPEND);
    EXPECT_TRUE(namesSameFile(*in, "")) << "standard output is the listing";
  }
  EXPECT_FALSE(namesSameFile(*in, ""));
  close(*in);
}

}  // namespace
}  // namespace console
