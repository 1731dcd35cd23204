// Both tools started with a standard stream closed (<&-, >&-, 2>&-), from a
// script, without a terminal and at one: each behaves as if that stream
// were the null device (empty input, output that goes nowhere) and ends by
// itself, and none of its own descriptors is taken for the stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/blockmap_fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace e2e {
namespace {

using blockmap::test_support::workedListing;

// Typed once the screen shows the text.
struct Step {
  std::string awaited;
  std::string typed;
};

struct ClosedStream {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int closed;     // the descriptor
  bool terminal;  // at a terminal, with steps typed; else without one
  std::vector<Step> steps;
  int code;
};
void PrintTo(const ClosedStream& c, std::ostream* os) { *os << c.name; }

const std::string zaehler1 = fromCp437("Z\x84hler1 (Integer) : ");
const std::string zaehler2 = fromCp437("Z\x84hler2 (Integer) : ");
const std::vector<Step> ratixSteps = {{zaehler1, "1000\r"}, {zaehler2, "\r"}};
// The names typed, and the closing key once the last row of free blocks stands.
std::vector<Step> blockmapSteps(const std::string& listing, const std::string& report, const std::string& lastRow) {
  return {{"Filenamen angeben: ", listing + "\r"}, {"Ausgabefile angeben: ", report + "\r"}, {lastRow, "x"}};
}
const std::string workedLastRow = " 59 60 61 62 63";
const std::string emptyLastRow = " 56 57 58 59 60 61 62 63";

// clang-format off
const ClosedStream closedStreams[] = {
    // From a script.
    {"RatixReadingsWithoutInput", RATIX_PATH, {"3", "0", "7", "0"}, 0, false, {}, 0},
    {"RatixReadingsWithoutOutput", RATIX_PATH, {"3", "0", "7", "0"}, 1, false, {}, 0},
    {"RatixRefusedWithoutErrorStream", RATIX_PATH, {"1", "2"}, 2, false, {}, 2},
    {"BlockmapListingFromNoInput", BLOCKMAP_PATH, {"", "AUS.BLK"}, 0, false, {}, 0},
    {"BlockmapWithoutOutput", BLOCKMAP_PATH, {"ACHSE1.TXT", "AUS.BLK"}, 1, false, {}, 0},
    {"BlockmapWithoutErrorStream", BLOCKMAP_PATH, {"ACHSE1.TXT", "AUS.BLK"}, 2, false, {}, 0},
    {"BlockmapMissingListingWithoutErrorStream", BLOCKMAP_PATH, {"FEHLT.TXT"}, 2, false, {}, 2},
    // Without a terminal, keys from standard input: every key is Enter.
    {"RatixKeysFromNoInput", RATIX_PATH, {}, 0, false, {}, 0},
    {"BlockmapKeysFromNoInput", BLOCKMAP_PATH, {}, 0, false, {}, 0},
    // At a terminal.
    {"RatixAtTheTerminalWithoutInput", RATIX_PATH, {}, 0, true, ratixSteps, 0},
    {"RatixAtTheTerminalWithoutOutput", RATIX_PATH, {}, 1, true, ratixSteps, 0},
    {"RatixAtTheTerminalWithoutErrorStream", RATIX_PATH, {}, 2, true, ratixSteps, 0},
    {"BlockmapListingFromNoInputAtTheTerminal", BLOCKMAP_PATH, {}, 0, true, blockmapSteps("", "AUS.BLK", emptyLastRow), 0},
    {"BlockmapReportToNoOutputAtTheTerminal", BLOCKMAP_PATH, {}, 1, true, blockmapSteps("ACHSE1.TXT", "", workedLastRow), 0},
    {"BlockmapAtTheTerminalWithoutErrorStream", BLOCKMAP_PATH, {}, 2, true, blockmapSteps("ACHSE1.TXT", "AUS.BLK", workedLastRow), 0},
};
// clang-format on

// What a run left: its exit code, its streams, its screen and its report file.
struct Outcome {
  int code = -1;
  std::string out, err, screen, report;
};

class ClosedStreamRun : public BlockmapFixture, public ::testing::WithParamInterface<ClosedStream> {
 protected:
  // The run with the stream closed, or with it on the null device.
  Outcome run(bool closed) {
    const ClosedStream& c = GetParam();
    std::filesystem::remove(path("AUS.BLK"));
    SessionOptions o = options();
    o.program = c.program;
    o.arguments = c.arguments;
    o.terminal = c.terminal;
    if (closed) {
      o.closedDescriptors = {c.closed};
    } else if (c.closed == 0) {
      o.stdinFile = "/dev/null";
    } else if (c.closed == 1) {
      o.stdoutFile = "/dev/null";
    }
    TerminalSession s(o);
    for (const Step& step : c.steps) {
      EXPECT_TRUE(s.waitForText(step.awaited)) << (closed ? "closed" : "null device");
      s.type(step.typed);
    }
    const ExitStatus status = s.waitForExit(Milliseconds(5000));
    EXPECT_EQ(status.kind, ExitStatus::Kind::exited) << status.describe() << (closed ? " closed" : " null device");
    return {status.value, s.stdoutText(), s.stderrText(), s.screenText(),
            exists("AUS.BLK") ? read("AUS.BLK") : "(none)"};
  }
};

TEST_P(ClosedStreamRun, IsARunOnTheNullDevice) {
  const ClosedStream& c = GetParam();
  write("ACHSE1.TXT", workedListing);
  const Outcome onNull = run(false);
  ASSERT_EQ(onNull.code, c.code) << onNull.err;
  const Outcome closed = run(true);
  EXPECT_EQ(closed.code, c.code) << closed.err;
  EXPECT_EQ(closed.out, onNull.out);
  if (c.closed != 2) {
    EXPECT_EQ(closed.err, onNull.err);
  }
  EXPECT_EQ(closed.screen, onNull.screen);
  EXPECT_EQ(closed.report, onNull.report);
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamRun, ::testing::ValuesIn(closedStreams),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
