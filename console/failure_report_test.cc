#include "console/failure_report.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/base/return_address.h"
#include "console/console.h"
#include "console/system/process.h"
#include "tests/support/console_test.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/host_only.h"

namespace console {
namespace {

using test_support::ConsoleTest;
using test_support::exitCodeOf;
using test_support::FakeTerminal;

// A line end written to a standard stream as GoogleTest captures it, which
// reads what it captured in text mode on Windows.
#ifdef _WIN32
constexpr const char* capturedLineEnd = "\n";
#else
constexpr const char* capturedLineEnd = "\r\n";
#endif

// A code location that far into the program's image.
const void* inImage(uintptr_t offset) { return static_cast<const char*>(imageStart()) + offset; }

// Whether text is the failure report of that code at some code location
// (other than 0000:0000 where there are code addresses), followed by rest.
::testing::AssertionResult isReport(std::string_view text, int code, std::string_view rest) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
  const std::string_view p(prefix);
  bool ok = text.size() == p.size() + 10 + rest.size() && text.substr(0, p.size()) == p &&
            text.substr(p.size() + 4, 1) == ":" && text.substr(p.size() + 9, 1) == "." &&
            text.substr(p.size() + 10) == rest && (!codeAddressesKnown || text.substr(p.size(), 9) != "0000:0000");
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    const char c = ok ? text[p.size() + i] : '0';
    ok = ok && std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c));
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not the report of " << code << ": \"" << text << "\"";
}

// --- A standard stream that fails --------------------------------------------

// Without a terminal the screen is standard output: once it fails, the
// program ends with the failure report of its error, on standard error.
TEST(ConsoleFailure, FailedStreamEndsWithTheReportOnStandardError) {
  HOST_ONLY_CAPTURE();
  for (bool atTheEnd : {false, true}) {
    SCOPED_TRACE(atTheEnd ? "found at the normal end" : "found at a write");
    FakeTerminal t;
    initConsole(t);
    t.failure = 160;
    ::testing::internal::CaptureStderr();
    const int code = exitCodeOf([&] { atTheEnd ? exitProgram(0) : writeText(consoleSink, "lost"); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 160);
    EXPECT_TRUE(isReport(err, 160, capturedLineEnd));
  }
}

// --- The report --------------------------------------------------------------

struct ReportCase {
  int code;
  uintptr_t offset;
  std::string_view report;
};
const ReportCase reportCases[] = {
    {2, 0, "Runtime error 002 at 0000:0000."},
    {105, 0x12345, "Runtime error 105 at 0001:2345."},
    {162, 0xABCDEF, "Runtime error 162 at 00AB:CDEF."},
};

TEST(ConsoleFailure, ReportOnTheConsoleAtTheCursorInTheCurrentColours) {
  for (bool breakPending : {false, true}) {
    for (const ReportCase& c : reportCases) {
      SCOPED_TRACE(::testing::Message() << c.report << (breakPending ? " with the break key pending" : ""));
      FakeTerminal t;
      initConsole(t);
      setForeground(lightRed);
      moveCursor(5, 3);
      // The break key is disarmed at the end: it neither replaces the report
      // nor the exit code.
      if (breakPending) t.pressBreakNow();
      EXPECT_EQ(exitCodeOf([&] { stopWithErrorAt(c.code, inImage(c.offset)); }), c.code);
      EXPECT_EQ(t.text(5, 3, 31), c.report);
      EXPECT_EQ(t.attributeAt(5, 3), 0x0C);
      EXPECT_EQ(t.shown.cursorColumn, 1);
      EXPECT_EQ(t.shown.cursorRow, 4);
    }
  }
}

TEST(ConsoleFailure, ReportOnStandardOutputWhenItIsNotTheConsole) {
  HOST_ONLY_CAPTURE();
  for (const ReportCase& c : reportCases) {
    SCOPED_TRACE(c.report);
    FakeTerminal t;
    initConsole(t);
    t.outputIsConsole = false;
    ::testing::internal::CaptureStdout();
    int code = exitCodeOf([&] { stopWithErrorAt(c.code, inImage(c.offset)); });
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, std::string(c.report) + capturedLineEnd);
    EXPECT_EQ(t.presents, 0);
  }
}

TEST_F(ConsoleTest, StopWithErrorReportsItsCaller) {
  EXPECT_EQ(exitCodeOf([] { stopWithError(4); }), 4);
  const std::string row = t.row(1);
  EXPECT_TRUE(isReport(row.substr(0, 31), 4, ""));
}

}  // namespace
}  // namespace console
