// The terminal window closed under nohup, wherever either tool waits for
// the user: no SIGHUP comes, and the hang-up is all there is to see. Each
// ends at once as SIGHUP would end it, with 129 and its report file at a
// whole line; none takes the lost terminal for keys. blockmap's waits for
// its files and its long report are in blockmap_endings_test.cc.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>

#include "tests/e2e/blockmap_fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/blockmap_example.h"

namespace e2e {
namespace {

using blockmap::test_support::workedListing;
using blockmap::test_support::workedReport;

const std::string zaehler1 = fromCp437("Z\x84hler1 (Integer) : ");
const std::string zaehler2 = fromCp437("Z\x84hler2 (Integer) : ");

// Where the terminal goes, and what the report file holds then (no file at all
// for null).
struct LostAt;

class TerminalLost : public BlockmapFixture, public ::testing::WithParamInterface<LostAt> {
 public:
  using BlockmapFixture::enterNames;
};

struct LostAt {
  const char* name;
  const char* program;
  void (*reach)(TerminalSession& s);
  const char* reportFile = nullptr;
  std::string report;
};
void PrintTo(const LostAt& l, std::ostream* os) { *os << l.name; }

// The rows of a report whose listing is one block typed at the terminal.
const std::string typedReport = "File \r\n\r\n Block 01    3 Zeichen\r\n";

const LostAt lostAt[] = {
    {"RatixAtAReading", RATIX_PATH,
     [](TerminalSession& s) {
       ASSERT_TRUE(s.waitForTextAt(5, 10, zaehler1));
       s.type("10");
       ASSERT_TRUE(s.waitForTextAt(25, 10, "10"));
     },
     nullptr, ""},
    {"RatixAtThePanel", RATIX_PATH,
     [](TerminalSession& s) {
       ASSERT_TRUE(s.waitForTextAt(5, 10, zaehler1));
       s.type("1000\r");
       ASSERT_TRUE(s.waitForTextAt(45, 10, zaehler2));
       s.type("400\r");
       ASSERT_TRUE(s.waitForTextAt(5, 12, "Nenner1 (Integer) : "));
       s.type("300\r");
       ASSERT_TRUE(s.waitForTextAt(45, 12, "Nenner2 (Integer) : "));
       s.type("500\r");
       ASSERT_TRUE(s.waitForCursor(80, 20));
     },
     nullptr, ""},
    // Nothing reads the terminal in the pause: the screen it then fails to
    // clear is what tells. Once this ended with 0.
    {"RatixInTheClosingPause", RATIX_PATH,
     [](TerminalSession& s) {
       ASSERT_TRUE(s.waitForTextAt(5, 10, zaehler1));
       s.type("1000\r");
       ASSERT_TRUE(s.waitForTextAt(45, 10, zaehler2));
       s.type("\r");
       ASSERT_TRUE(s.waitForText("RATIX-Ende"));
     },
     nullptr, ""},
    // Once taken for Enter, this read a listing typed at the terminal for ever.
    {"BlockmapAtTheFirstPrompt", BLOCKMAP_PATH,
     [](TerminalSession& s) { ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: ")); }, nullptr, ""},
    // Once taken for Enter, this wrote the report nowhere and ended with 0.
    {"BlockmapAtTheSecondPrompt", BLOCKMAP_PATH,
     [](TerminalSession& s) {
       ASSERT_TRUE(s.waitForTextAt(1, 1, "Filenamen angeben: "));
       s.type("ACHSE1.TXT\r");
       ASSERT_TRUE(s.waitForTextAt(1, 2, "Ausgabefile angeben: "));
     },
     nullptr, ""},
    {"BlockmapInAListingTypedAtTheTerminal", BLOCKMAP_PATH,
     [](TerminalSession& s) {
       TerminalLost::enterNames(s, "", "AUS.BLK");
       s.type(":01\rb3 x\r:02\r");
       ASSERT_TRUE(s.waitForText(" Block 01    3 Zeichen"));
     },
     "AUS.BLK", typedReport},
    {"BlockmapAtTheClosingKey", BLOCKMAP_PATH,
     [](TerminalSession& s) {
       TerminalLost::enterNames(s, "ACHSE1.TXT", "AUS.BLK");
       ASSERT_TRUE(s.waitForTextAt(1, 23, " 59 60 61 62 63"));
     },
     "AUS.BLK", reportFile("ACHSE1.TXT", workedReport, false)},
};

TEST_P(TerminalLost, EndsAsSighupWould) {
  const LostAt& at = GetParam();
  write("ACHSE1.TXT", workedListing);
  SessionOptions o = options();
  o.program = at.program;
  o.noHangUpSignal = true;
  TerminalSession s(o);
  at.reach(s);
  if (HasFatalFailure()) return;
  s.hangUp();
  // Each wait would last for ever: the bound tells an end from none, with
  // room for a loaded machine.
  EXPECT_TRUE(s.exitsWith(128 + SIGHUP, Milliseconds(10000)));
  if (at.reportFile != nullptr) {
    EXPECT_EQ(read(at.reportFile), at.report);
  } else {
    EXPECT_FALSE(exists("AUS.BLK"));
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, TerminalLost, ::testing::ValuesIn(lostAt),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
