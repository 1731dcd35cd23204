#include "ratix/plain_run.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace ratix {
namespace {

struct Collected : LineReceiver {
  std::vector<std::string> lines;
  bool line(std::string_view text) override {
    lines.emplace_back(text);
    return lines.size() < limit;
  }
  std::size_t limit = SIZE_MAX;  // lines taken before it takes no more
};

struct Run {
  const char* name;
  std::string_view readings[4];
  std::vector<std::string> lines;
};
void PrintTo(const Run& r, std::ostream* os) { *os << r.name; }

class PlainRun : public ::testing::TestWithParam<Run> {};

TEST_P(PlainRun, SendsTheMeasurementAndEachTakeOver) {
  Collected out;
  const ReadingsVerdict verdict = runOnReadings(GetParam().readings, out);
  EXPECT_EQ(verdict.fault, ReadingFault::none);
  EXPECT_EQ(out.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, PlainRun,
    ::testing::Values(
        Run{"OppositeSigns",
            {"1000", "400", "300", "500"},
            {"600/-200 = -3.000000", "3/-1 = -3.000000,  F = 0.000000 %"}},
        // F adds up along the chain; the step that leaves 1/3 as it is ends it.
        Run{"Chain",
            {"3", "0", "7", "0"},
            {"3/7 = 0.428571", "2/5 = 0.400000,  F = -7.142857 %", "1/3 = 0.333333,  F = -27.142857 %"}},
        Run{"BothNegative",
            {"0", "3", "0", "7"},
            {"-3/-7 = 0.428571", "-2/-5 = 0.400000,  F = -7.142857 %", "-1/-3 = 0.333333,  F = -27.142857 %"}},
        // The larger numerator is exchanged for the search and shown as entered.
        Run{"Exchanged",
            {"7", "0", "3", "0"},
            {"7/3 = 2.333333", "5/2 = 2.500000,  F = -7.142857 %", "3/1 = 3.000000,  F = -27.142857 %"}},
        // The first result is sent even when the search changes nothing.
        Run{"NothingToApproximate", {"1", "0", "3", "0"}, {"1/3 = 0.333333", "1/3 = 0.333333,  F = 0.000000 %"}},
        // New terms of the same value are a change: 6/10 goes on to 3/5.
        Run{"SameValueOtherTerms",
            {"18", "0", "30", "0"},
            {"18/30 = 0.600000", "6/10 = 0.600000,  F = 0.000000 %", "3/5 = 0.600000,  F = 0.000000 %",
             "1/2 = 0.500000,  F = -20.000000 %"}},
        // The readings convert as typed: hexadecimal, a leading blank.
        Run{"HexadecimalAndLeadingBlank",
            {"$ff", "0", " -$10", "0"},
            {"255/-16 = -15.937500", "16/-1 = -16.000000,  F = -0.392157 %"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A receiver that takes no more ends the run at that line: a chain of 999
// steps is not computed on for nothing.
TEST(PlainRunStops, AtTheFirstLineNotTaken) {
  for (std::size_t taken : {1u, 2u, 500u}) {
    Collected out;
    out.limit = taken;
    const std::string_view readings[4] = {"999", "0", "1000", "0"};
    EXPECT_EQ(runOnReadings(readings, out).fault, ReadingFault::none);
    EXPECT_EQ(out.lines.size(), taken);
  }
}

struct Refused {
  const char* name;
  std::string_view readings[4];
  ReadingsVerdict verdict;
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class PlainRunRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(PlainRunRefuses, SendsNothing) {
  Collected out;
  const ReadingsVerdict verdict = runOnReadings(GetParam().readings, out);
  EXPECT_EQ(verdict.fault, GetParam().verdict.fault);
  if (verdict.fault == ReadingFault::notANumber) {
    EXPECT_EQ(verdict.reading, GetParam().verdict.reading);
  } else {
    EXPECT_EQ(verdict.pair, GetParam().verdict.pair);
  }
  EXPECT_TRUE(out.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Readings, PlainRunRefuses,
    ::testing::Values(
        // A first reading the entry screen would take as 0 is refused too.
        Refused{"LettersAsZaehler1", {"abc", "500", "1", "2"}, {ReadingFault::notANumber, 0, 0}},
        Refused{"EmptyZaehler2", {"1", "", "1", "2"}, {ReadingFault::notANumber, 1, 0}},
        Refused{"TrailingBlankInNenner1", {"1", "2", "3 ", "4"}, {ReadingFault::notANumber, 2, 1}},
        Refused{"OutOfRangeNenner2", {"1", "2", "3", "2147483648"}, {ReadingFault::notANumber, 3, 1}},
        Refused{"EqualZaehler", {"500", "500", "1", "2"}, {ReadingFault::zeroDifference, 0, 0}},
        Refused{"EqualNenner", {"1", "2", "-0", "0"}, {ReadingFault::zeroDifference, 0, 1}},
        // The numerator pair is judged before the denominator pair is looked at.
        Refused{"ZaehlerBeforeNenner", {"7", "7", "x", "y"}, {ReadingFault::zeroDifference, 0, 0}},
        Refused{"DifferenceOf2To31", {"2147483647", "-1", "1", "2"}, {ReadingFault::differenceTooLarge, 0, 0}},
        Refused{"NennerDifferenceOf2To31", {"1", "2", "-2147483648", "0"}, {ReadingFault::differenceTooLarge, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ratix
