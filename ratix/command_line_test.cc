/*
 * Runs the ratix command line with made-up arguments and compares the text on each output stream
 * and the exit code with exact expectations. A calculation or an information request gives code 0
 * with an empty error stream, refused arguments give code 2 with an empty standard output, and an
 * output that cannot be written gives 101. The refusals share one parameterized test fed from a
 * table, while the other cases call the run helper directly.
 */
#include "ratix/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/command_line_run.h"

namespace ratix {
namespace {

// What a run with these arguments writes to each stream, and its exit code.
using console::test_support::Outcome;

// The arguments leave out the program name, which is handed over separately as "ratix". A path in
// outPath names what stands in for standard output; null leaves the helper's own capture in place.
Outcome run(std::vector<const char*> arguments, const char* outPath = nullptr) {
  return console::test_support::runCaught(runWithArguments, "ratix", std::move(arguments), outPath);
}

TEST(RatixCommandLine, HelpAndVersionGoToStandardOutput) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  // Searching backwards from position 0 can only match at the start, so this checks a prefix and
  // leaves the rest of the help text free to change.
  EXPECT_EQ(help.out.rfind("Aufruf: ratix\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit-Codes:"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const Outcome shortHelp = run({"-h"});
  EXPECT_EQ(shortHelp.code, 0);
  EXPECT_EQ(shortHelp.out, help.out);

  const Outcome version = run({"--version"});
  EXPECT_EQ(version.code, 0);
  // regex_match must cover the whole output, so extra text or a missing line end fails too, while
  // the version numbers may change.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("ratix [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  EXPECT_EQ(version.err, "");
  const Outcome shortVersion = run({"-V"});
  EXPECT_EQ(shortVersion.code, 0);
  EXPECT_EQ(shortVersion.out, version.out);
}

// "--" ends the options; a negative reading needs none, and after "--" an
// option's spelling is a reading like any other.
TEST(RatixCommandLine, DoubleDashEndsTheOptions) {
  // The first line follows from -5 - 3 = -8 and 7 - 0 = 7; both signs come from the measured
  // differences.
  const std::string negative = "-8/7 = -1.142857\n-7/6 = -1.166667,  F = -2.083333 %\n";
  // The first list spells out its type because the loop cannot deduce one from bare braces; the
  // other two then convert to it.
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--", "-5", "3", "7", "0"}, {"-5", "3", "7", "0"}, {"-5", "--", "3", "7", "0"}}) {
    const Outcome o = run(arguments);
    EXPECT_EQ(o.code, 0) << o.err;
    // Only the first two lines are compared, as further take-overs may add more.
    EXPECT_EQ(o.out.substr(0, negative.size()), negative);
    EXPECT_EQ(o.err, "");
  }
  // Here "--help" is the first of four readings, so the count is right and the conversion is what
  // fails.
  const Outcome help = run({"--", "--help", "2", "3", "4"});
  EXPECT_EQ(help.code, 2);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, "ratix: Zähler1 ist keine ganze Zahl: \"--help\"\n");
}

TEST(RatixCommandLine, ReadingsGiveLinesOnStandardOutput) {
  // 1000 - 400 = 600 and 300 - 500 = -200. The search reduces this to 3/-1, and the next take-over
  // would change nothing, so exactly two lines come out.
  const Outcome o = run({"1000", "400", "300", "500"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "600/-200 = -3.000000\n3/-1 = -3.000000,  F = 0.000000 %\n");
  EXPECT_EQ(o.err, "");
}

// One refused command line. The name becomes the test's suffix, so it must be unique in the table
// and hold only letters, digits or underscores.
struct Wrong {
  const char* name;
  std::vector<const char*> arguments;
  // The whole error stream, a std::string so that the rows can append the hint to a literal.
  std::string err;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the row.
void PrintTo(const Wrong& w, std::ostream* os) { *os << w.name; }

class RatixWrongArguments : public ::testing::TestWithParam<Wrong> {};

TEST_P(RatixWrongArguments, OneLineOnStandardErrorAndCodeTwo) {
  const Outcome o = run(GetParam().arguments);
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, GetParam().err);
}

// Follows complaints about options and the number of readings. A reading that does not convert, or
// a pair without a usable difference, is reported without it.
const std::string hint = "Hilfe: ratix --help\n";

// Only the first "--" is taken away: "-- 1 -- 3 4" leaves four readings, the second being "--"
// itself. In the last row 2147483647 - (-1) = 2147483648, one more than the limit.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RatixWrongArguments,
    ::testing::Values(
        Wrong{"UnknownOption", {"--hilfe"}, "ratix: unbekannte Option --hilfe\n" + hint},
        // A negative or hexadecimal reading alone is a miscount, not an option.
        Wrong{"OneReading",
              {"-5"},
              "ratix: vier Lagen erwartet (ZÄHLER1 ZÄHLER2 NENNER1 NENNER2), angegeben: 1\n" + hint},
        Wrong{"FiveReadings",
              {"1", "2", "3", "4", "5"},
              "ratix: vier Lagen erwartet (ZÄHLER1 ZÄHLER2 NENNER1 NENNER2), angegeben: 5\n" + hint},
        Wrong{"HelpAmongReadings", {"--help", "2", "3", "4"}, "ratix: --help steht allein\n" + hint},
        Wrong{"ShortVersionAmongReadings", {"1", "2", "-V", "4"}, "ratix: -V steht allein\n" + hint},
        Wrong{"OnlyTheDoubleDash",
              {"--"},
              "ratix: vier Lagen erwartet (ZÄHLER1 ZÄHLER2 NENNER1 NENNER2), angegeben: 0\n" + hint},
        Wrong{"ASecondDoubleDashIsAReading",
              {"--", "1", "--", "3", "4"},
              "ratix: Zähler2 ist keine ganze Zahl: \"--\"\n"},
        // Bytes that a terminal acts on are shown, not sent: an escape
        // sequence, a C1 control, a byte that is no UTF-8; a letter stays.
        Wrong{
            "ControlBytesEscaped", {"1\x1b[2J", "2", "3", "4"}, "ratix: Zähler1 ist keine ganze Zahl: \"1\\x1b[2J\"\n"},
        Wrong{"OptionEscaped",
              {"-\x07\xc2\x9b\xff\xc3\xa4"},
              "ratix: unbekannte Option -\\x07\\xc2\\x9b\\xff\xc3\xa4\n" + hint},
        Wrong{"NotANumber", {"1", "2", "3", "4 "}, "ratix: Nenner2 ist keine ganze Zahl: \"4 \"\n"},
        Wrong{"EqualReadings", {"1", "2", "3", "3"}, "ratix: Nenner1 und Nenner2 sind gleich, ihre Differenz ist 0.\n"},
        Wrong{"TooLarge",
              {"2147483647", "-1", "3", "4"},
              "ratix: Die Differenz von Zähler1 und Zähler2 ist größer als 2147483647.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A standard output that takes nothing: the lines are lost, not the news.
TEST(RatixCommandLine, FullStandardOutputGivesCode101) {
  // Both ways of producing output are tried, the help text and a calculation with valid readings.
  for (const std::vector<const char*>& arguments : {std::vector<const char*>{"--help"}, {"3", "0", "7", "0"}}) {
    const Outcome o = run(arguments, "/dev/full");
    EXPECT_EQ(o.code, 101);
    // The reason in brackets is the system's wording and the address depends on the build, so the
    // pattern leaves both open.
    EXPECT_TRUE(std::regex_match(o.err, std::regex("ratix: Standardausgabe: nicht alles geschrieben \\([^)]*\\)\n"
                                                   "Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << o.err;
  }
}

}  // namespace
}  // namespace ratix
