// What the end-to-end tests of blockmap share: a working directory of its
// own for each test, the typed names, and the report as file and screen show it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/support/scratch_dir.h"

namespace e2e {

// The output file of a report: header, then the lines joined by CR LF.
inline std::string reportFile(const std::string& listingName, const std::vector<std::string>& lines,
                              bool lastLineEnded) {
  std::string s = "File " + listingName + "\r\n\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() || lastLineEnded ? "\r\n" : "");
  return s;
}

// A screen row as the harness gives it: UTF-8, padded to 80 columns.
inline std::string screenRow(const std::string& cp437) {
  std::string row = fromCp437(cp437);
  return row + std::string(80 - cp437.size(), ' ');
}

class BlockmapFixture : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& bytes) { dir_.write(name, bytes); }
  std::string read(const std::string& name) { return dir_.read(name); }
  bool exists(const std::string& name) { return dir_.exists(name); }
  std::filesystem::path path(const std::string& name) const { return dir_.path() / name; }

  SessionOptions options() {
    SessionOptions o;
    o.program = BLOCKMAP_PATH;
    o.workingDirectory = dir_.path().string();
    return o;
  }

  // A run from a script, without a terminal: the names as arguments.
  SessionOptions scriptOptions(std::vector<std::string> arguments) {
    SessionOptions o = options();
    o.arguments = std::move(arguments);
    o.terminal = false;
    return o;
  }

  // Answers both prompts (the second one follows a long first name on
  // whatever row it ended).
  static void enterNames(TerminalSession& s, const std::string& listing, const std::string& output) {
    ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: "));
    s.type(listing);
    s.press(Key::enter);
    ASSERT_TRUE(s.waitForText("Ausgabefile angeben: "));
    s.type(output);
    s.press(Key::enter);
  }

  // The rows from `first` on show these lines.
  static void expectRows(const TerminalSession& s, int first, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(s.row(first + static_cast<int>(i)), screenRow(lines[i])) << "row " << first + i;
  }

  static void expectFailureReport(const TerminalSession& s, int row, const char* number) {
    std::regex report(std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\. *");
    EXPECT_TRUE(std::regex_match(s.row(row), report)) << s.dump();
  }

  console::test_support::ScratchDir dir_;
};

// The writing end of a FIFO that the program reads as its listing. Every
// wait pumps the session, so that the program's screen output never stalls it.
class FifoWriter {
 public:
  FifoWriter(TerminalSession& session, std::filesystem::path fifo) : session_(session), fifo_(std::move(fifo)) {
    mkfifo(fifo_.c_str(), 0600);
  }
  ~FifoWriter() { close(); }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  // Once the program has opened the FIFO for reading. Tried every few
  // milliseconds: the program says nothing when it opens it.
  ::testing::AssertionResult open() {
    const auto deadline = std::chrono::steady_clock::now() + session_.options().timeout;
    while ((fd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (std::chrono::steady_clock::now() > deadline)
        return ::testing::AssertionFailure() << "the program did not open the FIFO\n" << session_.dump();
      session_.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ::testing::AssertionSuccess();
  }

  // All of it, or false once the reader has gone.
  bool write(std::string_view bytes) {
    while (!bytes.empty())
      if (!writeSomeOf(bytes, true)) return false;
    return true;
  }

  // The chunk over and over, from a thread of its own, until the reader has
  // gone or the writer is closed. The session is pumped by whoever waits on it.
  void writeEndlessly(std::string chunk) {
    feeder_ = std::thread([this, chunk = std::move(chunk)] {
      std::string_view rest = chunk;
      while (!stop_) {
        if (rest.empty()) rest = chunk;
        if (!writeSomeOf(rest, false)) return;
      }
    });
  }

  void close() {
    stop_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // One write of what is left; false once the reader has gone. A full FIFO
  // is waited for a little, the session pumped meanwhile when asked.
  bool writeSomeOf(std::string_view& rest, bool pumpSession) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 10);
      if (pumpSession) session_.pump();
      return true;
    }
    return n < 0 && errno == EINTR;
  }

  TerminalSession& session_;
  std::filesystem::path fifo_;
  int fd_ = -1;
  std::thread feeder_;
  std::atomic<bool> stop_ = false;
};

}  // namespace e2e
