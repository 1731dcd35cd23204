// The failure report where it meets POSIX: a standard output whose reader
// has gone.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/failure_report.h"
#include "console/system/process.h"
#include "tests/support/console_test.h"
#include "tests/support/fake_terminal.h"

namespace console {
namespace {

using test_support::exitCodeOf;
using test_support::FakeTerminal;
using test_support::padded;

// A standard output whose reader has gone keeps neither the exit code nor
// the report from the user: the report comes on the screen instead.
TEST(ConsoleFailure, StandardOutputWithoutReaderSendsTheReportToTheScreen) {
  FakeTerminal t;
  initConsole(t);
  t.outputIsConsole = false;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);
  std::fflush(stdout);
  int savedOutput = dup(STDOUT_FILENO);
  dup2(pipeEnds[1], STDOUT_FILENO);
  ::close(pipeEnds[1]);
  struct sigaction standard = {}, saved;
  standard.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &standard, &saved);
  int code = exitCodeOf([] { stopWithErrorAt(101, imageStart()); });
  sigaction(SIGPIPE, &saved, nullptr);
  dup2(savedOutput, STDOUT_FILENO);
  ::close(savedOutput);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(t.row(1), padded("Runtime error 101 at 0000:0000."));
}

}  // namespace
}  // namespace console
