// blockmap with one failing call: the n-th open, read, write or close of its
// files fails (an error, EINTR, or a short transfer), for n = 1, 2, ... until
// the run no longer reaches that call. Every run must either succeed as a
// run without the fault does (EINTR and short transfers are retried) or end
// with the failure report of the fault's error number; it never dies of a
// signal, never leaves a line cut in the output file, never touches the
// listing, and gives the terminal back. The same for ratix from a script,
// whose only calls are the writes of its lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"
#include "tests/support/scratch_dir.h"

namespace {

using blockmap::test_support::workedListing;

struct Case {
  const char* call;
  const char* error;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.call << " " << c.error; }

// What an error may end the run with: a media error is a data error when
// read and a write fault when written; a full disk is a disk write error.
std::set<int> failureNumbers(const std::string& error) {
  if (error == "EIO") return {154, 160};
  if (error == "ENOSPC" || error == "full") return {101};
  return {};  // EINTR and short transfers are retried
}

// A build with AddressSanitizer wants its runtime first among the loaded
// libraries; the shim, which only stands in for four system calls, may come
// before it.
std::string addressSanitizerOptions() {
  const char* given = getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (given != nullptr ? std::string(given) + ":" : "") + "verify_asan_link_order=0";
}

// More runs than any call is made in one: a fault never injected ends the
// series, this only stops a run-away one.
constexpr int maxRuns = 400;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  e2e::ExitStatus status;
  std::string transcript;  // what the user saw: the screen, or stdout and stderr
  std::string out;         // standard output
  bool terminalRestored = true;
};

// The environment that makes the at-th call of the case fail, noted in log.
std::vector<std::string> faultEnvironment(const Case& c, int at, const std::filesystem::path& log) {
  return {std::string("LD_PRELOAD=") + IO_FAULT_SHIM,
          std::string("IO_FAULT_CALL=") + c.call,
          std::string("IO_FAULT_ERROR=") + c.error,
          "IO_FAULT_AT=" + std::to_string(at),
          "IO_FAULT_LOG=" + log.string(),
          addressSanitizerOptions()};
}

// The failure report's lines on standard error, for a run from a script.
bool endsWithFailureReport(const std::string& err, int code) {
  char expected[32];
  snprintf(expected, sizeof expected, "Runtime error %03d at ", code);
  return err.find(expected) != std::string::npos;
}

class IoFaults : public ::testing::TestWithParam<Case> {
 protected:
  e2e::SessionOptions options(bool terminal, int at) {
    e2e::SessionOptions o;
    o.program = BLOCKMAP_PATH;
    o.workingDirectory = dir_.string();
    o.terminal = terminal;
    o.timeout = e2e::Milliseconds(5000);
    if (at > 0) o.environment = faultEnvironment(GetParam(), at, log());
    return o;
  }

  std::filesystem::path log() const { return dir_ / "fault.log"; }

  // One run; at 0: without a fault. Standard output a pipe, or the
  // regular file OUT.TXT.
  Outcome run(bool terminal, int at, bool stdoutToFile = false) {
    std::filesystem::remove(dir_ / "AUS.BLK");
    std::filesystem::remove(log());
    e2e::SessionOptions o = options(terminal, at);
    if (stdoutToFile) o.stdoutFile = "OUT.TXT";
    e2e::TerminalSession s(o);
    Outcome outcome;
    if (!s.started()) {
      ADD_FAILURE() << s.startError();
      return outcome;
    }
    if (terminal) {
      // A run cut short by the fault may end at any prompt.
      auto reached = [&s](const char* text) {
        auto running = [&s] { return s.status().kind == e2e::ExitStatus::Kind::running; };
        return s.waitFor([&] { return !running() || s.screenContains(text); }, text) && running();
      };
      if (reached("Filenamen angeben: ")) s.type("ACHSE1.TXT\r");
      if (reached("Ausgabefile angeben: ")) s.type("AUS.BLK\r");
      if (reached("Freie Bl")) s.type("x");  // ends the wait once the report is complete
    } else {
      s.writeStdin("ACHSE1.TXT\nAUS.BLK\n");
      s.closeStdin();
    }
    outcome.status = s.waitForExit();
    const std::string out = stdoutToFile ? readFile(dir_ / "OUT.TXT") : s.stdoutText();
    outcome.transcript = terminal ? s.screenText() : out + s.stderrText();
    outcome.out = out;
    if (terminal) outcome.terminalRestored = static_cast<bool>(s.modesRestored());
    return outcome;
  }

  // Every fault of the parameter's kind in turn, checked against a run without one.
  void runSeries(bool terminal, const std::string& listingText, bool stdoutToFile = false) {
    std::ofstream(dir_ / "ACHSE1.TXT", std::ios::binary) << listingText;
    const Outcome clean = run(terminal, 0, stdoutToFile);
    ASSERT_TRUE(clean.status.exitedWith(0)) << clean.status.describe() << "\n" << clean.transcript;
    const std::string report = readFile(dir_ / "AUS.BLK");
    const std::string listing = readFile(dir_ / "ACHSE1.TXT");
    const std::set<int> allowed = failureNumbers(GetParam().error);

    int at = 1;
    for (; at <= maxRuns; ++at) {
      const Outcome o = run(terminal, at, stdoutToFile);
      const std::string injected = readFile(log());
      if (injected.empty()) break;  // the run made fewer such calls
      SCOPED_TRACE(injected);
      ASSERT_EQ(o.status.kind, e2e::ExitStatus::Kind::exited) << o.status.describe() << "\n" << o.transcript;
      const int code = o.status.value;
      EXPECT_EQ(readFile(dir_ / "ACHSE1.TXT"), listing) << "the listing changed";
      EXPECT_TRUE(o.terminalRestored);
      const std::string written = readFile(dir_ / "AUS.BLK");
      if (code == 0) {
        EXPECT_EQ(written, report) << "a run that succeeded lost some of its report";
        EXPECT_EQ(o.transcript, clean.transcript) << "a run that succeeded showed something else";
        continue;
      }
      EXPECT_TRUE(allowed.count(code)) << "exit code " << code << "\n" << o.transcript;
      EXPECT_TRUE(endsWithFailureReport(o.transcript, code)) << "no failure report\n" << o.transcript;
      EXPECT_EQ(report.compare(0, written.size(), written), 0) << "the file is no part of the report";
      // Only the report's last line has no line end of its own; a line feed
      // alone is none, as a number text may hold one.
      EXPECT_TRUE(written.empty() || written.ends_with("\r\n") || written == report)
          << "a line was cut at " << written.size()
          << " bytes, ending: " << e2e::escapeBytes(written.substr(written.size() < 80 ? 0 : written.size() - 80));
      // A standard output that is a regular file keeps whole lines only: the
      // screen's, and the failure report's, which comes after them whole.
      if (stdoutToFile) {
        EXPECT_TRUE(o.out.empty() || o.out.back() == '\n')
            << "standard output was cut at " << o.out.size()
            << " bytes, ending: " << e2e::escapeBytes(o.out.substr(o.out.size() < 80 ? 0 : o.out.size() - 80));
      }
    }
    EXPECT_GT(at, 1) << "the fault was never injected: is the shim loaded?";
    EXPECT_LE(at, maxRuns);
  }

  console::test_support::ScratchDir scratch_;
  const std::filesystem::path& dir_ = scratch_.path();
};

// Without a terminal the keyboard and the screen are the standard streams,
// read a byte and written a row at a time: a short report keeps the number
// of calls small.
TEST_P(IoFaults, WithoutTerminal) { runSeries(false, workedListing); }

// In the terminal only the two files count, so the report can be long
// enough to be written in several buffers: a write that fails after the
// first ones must not leave a line cut.
TEST_P(IoFaults, InTerminal) {
  std::string listing;
  for (int i = 0; i < 4000; ++i) listing += ":" + std::to_string(i % 64) + " Satz\r\nb3 x\r\n";
  runSeries(true, listing);
}

// A header whose number text is a line feed (a lone ":" in a listing with
// LF CR line ends) puts a line feed inside a report line: no write may end
// there, in the terminal or without one.
TEST_P(IoFaults, NumberTextsWithLineFeeds) {
  // Mixed with other headers in a few ways, so that the buffers' ends and
  // the halves of short writes fall at many places in such lines.
  for (int other : {2, 3, 5, 7}) {
    SCOPED_TRACE("one header in " + std::to_string(other) + " another");
    std::string listing;
    for (int i = 0; i < 8000; ++i)
      listing += i % other != 0 ? ":\n\r\nb3 x\r\n" : ":" + std::to_string(i % 64) + "\r\nb3 x\r\n";
    runSeries(true, listing);
    runSeries(false, listing);
  }
}

// Standard output a regular file, which gets the screen's lines: cut back
// to its last whole line when a write fails part way, as the report file.
TEST_P(IoFaults, StandardOutputToAFile) {
  std::string listing;
  for (int i = 0; i < 400; ++i) listing += ":" + std::to_string(i % 64) + " Satz\r\nb3 x\r\n";
  runSeries(false, listing, true);
}

// A short open or close is no such thing; a read never fills a disk.
// clang-format off
const Case cases[] = {
    {"open", "EIO"},  {"open", "ENOSPC"},  {"open", "EINTR"},
    {"read", "EIO"},  {"read", "EINTR"},   {"read", "short"},
    {"write", "EIO"}, {"write", "ENOSPC"}, {"write", "EINTR"}, {"write", "short"}, {"write", "full"},
    {"close", "EIO"}, {"close", "ENOSPC"}, {"close", "EINTR"},
};
// clang-format on

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.call) + "_" + info.param.error;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, IoFaults, ::testing::ValuesIn(cases), caseName);

// ratix from a script writes its lines and nothing else: a chain of 999
// lines, several blocks. A run either gives every line, or the lines before
// the block that failed and the failure report of the fault's number on
// standard error.
// Standard output a pipe, or a regular file, which keeps whole lines only.
class RatixIoFaults : public ::testing::TestWithParam<Case> {
 protected:
  void runSeries(bool stdoutToFile);
};

void RatixIoFaults::runSeries(bool stdoutToFile) {
  console::test_support::ScratchDir scratch;
  const std::filesystem::path log = scratch.path() / "fault.log";
  const std::filesystem::path outFile = scratch.path() / "OUT.TXT";
  struct Run {
    std::unique_ptr<e2e::TerminalSession> session;
    std::string out;
  };
  auto run = [&](int at) {
    e2e::SessionOptions o;
    o.program = RATIX_PATH;
    o.arguments = {"999", "0", "1000", "0"};
    o.terminal = false;
    o.timeout = e2e::Milliseconds(5000);
    if (stdoutToFile) o.stdoutFile = outFile.string();
    if (at > 0) o.environment = faultEnvironment(GetParam(), at, log);
    Run r{std::make_unique<e2e::TerminalSession>(o), ""};
    r.session->closeStdin();
    r.session->waitForExit();
    r.out = stdoutToFile ? readFile(outFile) : r.session->stdoutText();
    return r;
  };
  const Run cleanRun = run(0);
  const auto& clean = cleanRun.session;
  ASSERT_TRUE(clean->status().exitedWith(0)) << clean->stderrText();
  const std::set<int> allowed = failureNumbers(GetParam().error);
  int at = 1;
  for (; at <= maxRuns; ++at) {
    std::filesystem::remove(log);
    const Run r = run(at);
    const auto& s = r.session;
    const std::string injected = readFile(log);
    if (injected.empty()) break;
    SCOPED_TRACE(injected);
    const e2e::ExitStatus status = s->status();
    ASSERT_EQ(status.kind, e2e::ExitStatus::Kind::exited) << status.describe() << "\n" << s->stderrText();
    const std::string& out = r.out;
    if (status.value == 0) {
      EXPECT_EQ(out, cleanRun.out) << "a run that succeeded lost some of its lines";
      EXPECT_EQ(s->stderrText(), "");
      continue;
    }
    EXPECT_TRUE(allowed.count(status.value)) << "exit code " << status.value << "\n" << s->stderrText();
    EXPECT_TRUE(endsWithFailureReport(s->stderrText(), status.value)) << "no failure report\n" << s->stderrText();
    EXPECT_EQ(cleanRun.out.compare(0, out.size(), out), 0) << "standard output is no part of the lines";
    if (stdoutToFile) {
      EXPECT_TRUE(out.empty() || out.back() == '\n') << "a line was cut at " << out.size() << " bytes";
    }
  }
  EXPECT_GT(at, 1) << "the fault was never injected: is the shim loaded?";
  EXPECT_LE(at, maxRuns);
}

TEST_P(RatixIoFaults, ScriptRun) { runSeries(false); }

TEST_P(RatixIoFaults, ScriptRunToAFile) { runSeries(true); }

// Its writes are the only calls it makes.
// clang-format off
const Case writes[] = {
    {"write", "EIO"}, {"write", "ENOSPC"}, {"write", "EINTR"}, {"write", "short"}, {"write", "full"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EveryWrite, RatixIoFaults, ::testing::ValuesIn(writes), caseName);

}  // namespace
