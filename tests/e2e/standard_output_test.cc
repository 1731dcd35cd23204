// Both tools on a standard output that does not take what they write: a
// file at its size limit, a descriptor open for reading only. Every way of
// running either tool ends with the failure report and the error's number,
// never by a signal, and a regular file keeps whole lines only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/blockmap_fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace e2e {
namespace {

using blockmap::test_support::workedListing;

// A run of one of the tools from a shell that sets the stage first.
struct ToolRun {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string stdinText;  // without a terminal, the keys; closed after it
};

// A long chain of ratix lines, and a blockmap report of many lines.
const ToolRun runs[] = {
    {"ratix, readings", RATIX_PATH, {"999", "0", "1000", "0"}, ""},
    {"ratix, help", RATIX_PATH, {"--help"}, ""},
    {"ratix, version", RATIX_PATH, {"--version"}, ""},
    {"ratix, keys without a terminal", RATIX_PATH, {}, "1000\n400\n300\n500\n\n"},
    {"blockmap, help", BLOCKMAP_PATH, {"--help"}, ""},
    {"blockmap, version", BLOCKMAP_PATH, {"-V"}, ""},
    {"blockmap, listing", BLOCKMAP_PATH, {"LANG.TXT"}, ""},
    {"blockmap, listing and report", BLOCKMAP_PATH, {"LANG.TXT", "AUS.BLK"}, ""},
    {"blockmap, names without a terminal", BLOCKMAP_PATH, {}, "LANG.TXT\nAUS.BLK\n"},
    {"blockmap, report to standard output without a terminal", BLOCKMAP_PATH, {}, "LANG.TXT\n\n"},
};

class StandardOutput : public BlockmapFixture {
 protected:
  void SetUp() override {
    std::string listing;
    for (int i = 0; i < 400; ++i) listing += ":" + std::to_string(i % 64) + " Satz\r\nb3 x\r\n";
    write("LANG.TXT", listing);
  }

  // The run under script (of /bin/sh, "$@" the tool), standard output the
  // file OUT.TXT emptied (else as the script has it), without a terminal.
  ExitStatus runUnder(const ToolRun& run, const std::string& script, TerminalSession*& session, bool emptied = true) {
    SessionOptions o = options();
    o.program = "/bin/sh";
    o.arguments = shellArguments(script, run.program, run.arguments);
    o.terminal = false;
    if (emptied) o.stdoutFile = "OUT.TXT";
    session_ = std::make_unique<TerminalSession>(o);
    session = session_.get();
    if (!session->started()) ADD_FAILURE() << session->startError();
    session->writeStdin(run.stdinText);
    session->closeStdin();
    return session->waitForExit(Milliseconds(5000));
  }

  std::unique_ptr<TerminalSession> session_;
};

// Under a file-size limit smaller than what the run writes (in blocks of
// 512 bytes; 0 for the version's one line): 101 and the failure report on
// standard error, not SIGXFSZ.
TEST_F(StandardOutput, SizeLimitEndsWithOneHundredOne) {
  for (const ToolRun& run : runs) {
    SCOPED_TRACE(run.name);
    const bool small =
        run.arguments == std::vector<std::string>{"--version"} || run.arguments == std::vector<std::string>{"-V"};
    TerminalSession* s = nullptr;
    const ExitStatus status = runUnder(run, std::string("ulimit -f ") + (small ? "0" : "1") + " && exec \"$@\"", s);
    EXPECT_TRUE(status.exitedWith(101)) << status.describe() << "\n" << s->stderrText();
    EXPECT_NE(s->stderrText().find("Runtime error 101 at "), std::string::npos) << s->stderrText();
    // Only whole lines stay, as in a report file.
    const std::string out = read("OUT.TXT");
    EXPECT_TRUE(out.empty() || out.back() == '\n')
        << "cut at " << out.size() << ": " << escapeBytes(out.substr(out.size() < 60 ? 0 : out.size() - 60));
  }
}

// Appended to a file that ends in a line of someone else's: the tool cuts
// back only the bytes it wrote itself.
TEST_F(StandardOutput, SizeLimitCutsBackOnlyTheToolsOwnBytes) {
  for (const ToolRun& run : runs) {
    SCOPED_TRACE(run.name);
    write("OUT.TXT", "alter Inhalt");
    TerminalSession* s = nullptr;
    const ExitStatus status = runUnder(run, "ulimit -f 2 && exec \"$@\" >>OUT.TXT", s, false);
    if (status.exitedWith(0)) continue;  // the version fits
    EXPECT_TRUE(status.exitedWith(101)) << status.describe() << "\n" << s->stderrText();
    const std::string out = read("OUT.TXT");
    EXPECT_EQ(out.substr(0, 12), "alter Inhalt");
    EXPECT_TRUE(out.size() == 12 || out.back() == '\n')
        << "cut at " << out.size() << ": " << escapeBytes(out.substr(out.size() < 60 ? 0 : out.size() - 60));
  }
}

// Standard output open for reading only: every write fails as on a file not
// open for writing, 105, not as a device failure.
TEST_F(StandardOutput, ReadOnlyIsNotOpenForWriting) {
  for (const ToolRun& run : runs) {
    SCOPED_TRACE(run.name);
    TerminalSession* s = nullptr;
    const ExitStatus status = runUnder(run, "exec \"$@\" 1<OUT.TXT", s);
    EXPECT_TRUE(status.exitedWith(105)) << status.describe() << "\n" << s->stderrText();
    EXPECT_NE(s->stderrText().find("Runtime error 105 at "), std::string::npos) << s->stderrText();
    EXPECT_EQ(read("OUT.TXT"), "");
  }
}

}  // namespace
}  // namespace e2e
