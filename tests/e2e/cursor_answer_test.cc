// The terminal's answer to the first frame's question for the cursor, as a
// slow, odd or silent terminal gives it: taken whole whenever it comes while
// the tool runs, never as typed text; used for the first frame when it is
// well-formed and comes within the frame's wait; dropped when it is still
// owed as the tool ends, so that the shell never gets it.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

const std::string question = "\x1b[6n";
const std::string earlier = "1\r\n2\r\n3\r\n";  // the cursor at column 1 of row 4

struct Answer {
  const char* name;
  std::string bytes;
  enum When { atOnce, late, afterTheScreen, never } when;
  bool positionTaken;  // else every row is pushed into the scrollback
};
void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }

// clang-format off
const Answer answers[] = {
    {"AtOnce", "\x1b[4;1R", Answer::atOnce, true},
    {"LateWithinTheWait", "\x1b[4;1R", Answer::late, true},
    {"Malformed", "\x1b[-1;-1R", Answer::atOnce, false},
    {"MalformedAndLate", "\x1b[-1;-1R", Answer::late, false},
    {"AfterTheFirstScreen", "\x1b[4;1R", Answer::afterTheScreen, false},
    {"AfterTheFirstScreenMalformed", "\x1b[-1;-1R", Answer::afterTheScreen, false},
    {"Never", "", Answer::never, false},
};
// clang-format on

SessionOptions ratixOptions() {
  SessionOptions o;
  o.program = RATIX_PATH;
  o.earlierOutput = earlier;
  o.answersQueries = false;
  return o;
}

class CursorAnswer : public ::testing::TestWithParam<Answer> {};

TEST_P(CursorAnswer, IsNeverTypedText) {
  const Answer& a = GetParam();
  TerminalSession s(ratixOptions());
  ASSERT_TRUE(s.waitForOutput(question, 0));
  // A remote terminal's answer takes a round trip: longer than the wait of
  // 200 ms the first frame had, well within the second it has.
  if (a.when == Answer::late) std::this_thread::sleep_for(Milliseconds(400));
  if (a.when == Answer::atOnce || a.when == Answer::late) s.sendBytes(a.bytes);
  const std::string zaehler1 = fromCp437("Z\x84hler1 (Integer) : ");
  ASSERT_TRUE(s.waitForTextAt(5, 10, zaehler1));
  if (a.when == Answer::afterTheScreen) s.sendBytes(a.bytes);
  s.type("5\r");
  ASSERT_TRUE(s.waitForTextAt(45, 10, fromCp437("Z\x84hler2 (Integer) : ")));
  EXPECT_EQ(s.text(5, 10, 40), zaehler1 + "5" + std::string(40 - 21, ' ')) << s.dump();
  s.press(Key::enter);
  ASSERT_TRUE(s.exitsWith(0));

  std::vector<std::string> pushed = s.scrollback();
  for (std::string& row : pushed) row.erase(row.find_last_not_of(' ') + 1);
  if (a.positionTaken) {
    EXPECT_EQ(pushed, (std::vector<std::string>{"1", "2", "3"})) << s.dump();
  } else {
    ASSERT_EQ(pushed.size(), 25u) << s.dump();
    EXPECT_EQ(std::vector<std::string>(pushed.begin(), pushed.begin() + 3), (std::vector<std::string>{"1", "2", "3"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, CursorAnswer, ::testing::ValuesIn(answers),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer still owed when the tool ends (here at the end's pause, as a
// terminal that answers late gives it, after the first screen) is read and
// dropped before the terminal is given back: the shell that reads on finds
// none of it.
TEST(CursorAnswerOwed, IsDroppedBeforeTheShellGetsTheTerminal) {
  SessionOptions o = ratixOptions();
  o.program = "/bin/bash";
  o.arguments =
      shellArguments("\"$@\"; stty -icanon -echo min 0 time 5; od -An -c; echo \"[left: $?]\"", RATIX_PATH, {});
  TerminalSession s(o);
  ASSERT_TRUE(s.waitForTextAt(5, 10, fromCp437("Z\x84hler1 (Integer) : ")));
  s.type("5\r");
  ASSERT_TRUE(s.waitForTextAt(45, 10, fromCp437("Z\x84hler2 (Integer) : ")));
  s.press(Key::enter);
  ASSERT_TRUE(s.waitForText("RATIX-Ende"));
  s.sendBytes("\x1b[4;1R");
  ASSERT_TRUE(s.waitForText("[left: 0]")) << s.dump();
  EXPECT_FALSE(s.screenContains("033")) << s.dump();
  EXPECT_FALSE(s.screenContains("4;1R")) << s.dump();
  EXPECT_TRUE(s.exitsWith(0));
}

}  // namespace
}  // namespace e2e
