/*
 * Checks the entry screen by typing keys into a fake terminal, running one entry and comparing the
 * state and the screen cells it leaves. Keys have to be queued before enter(), since a read with
 * none left throws. Two tables of key strings cover entries that convert and entries that end the
 * calculator; separate tests look at the instructions, a fresh screen and an adopted one. The
 * adopted case sets the state by hand, as an earlier entry and a take-over would leave it.
 */
#include "ratix/entry.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "ratix/calc_state.h"
#include "ratix/screen_test_util.h"

namespace ratix {
namespace {

using namespace ratix::test_support;
using console::black;
using console::lightCyan;
using console::lightGrey;
using console::white;
using console::yellow;

constexpr uint8_t labelColours = on(yellow, black);
// The entry code asks for background 15, of which the console keeps the low three bits, so the
// cells are expected in light grey.
constexpr uint8_t fieldColours = on(black, lightGrey);
constexpr uint8_t valueColours = on(white, black);

class EntryTest : public ::testing::Test {
 protected:
  // The console functions used by the entry code take no terminal argument, so the fake has to be
  // installed before the first of them runs.
  void SetUp() override { console::initConsole(fake); }
  void enter() { enterMeasurements(state); }
  const Screen& screen() const { return fake.shown; }

  FakeTerminal fake;
  // Googletest builds a new fixture for each test, so every test starts not adopted and with all
  // terms 0.
  CalcState state;
};

TEST_F(EntryTest, InstructionsInLightCyan) {
  // Equal readings end the entry after the numerator pair, which keeps the input short. The
  // instruction rows are not written to again by then.
  fake.type("1\r1\r");
  enter();
  const uint8_t cyan = on(lightCyan, black);
  EXPECT_TRUE(shows(screen(), 10, 2, "Suche des kleinsten gemeinsamen Teilers zweier Differenzen", cyan));
  EXPECT_TRUE(shows(screen(), 10, 3, " Ermittlung von f29 zu f30 aus den Lagen i und k f\x81r SSI", cyan));
  EXPECT_TRUE(shows(screen(), 5, 21, "QXV-Befehle: b3<cr>U8<cr>f29<cr>1<cr>f30<cr>1<cr>b5<cr>i<cr>k<cr>", cyan));
  EXPECT_TRUE(shows(screen(), 5, 22, "Nun Wert i in Z\x84hler1 und Wert k in Nenner1 notieren.", cyan));
  // In one piece, "\x9A" and "ber" would read as the escape \x9Abe followed by r, since b and e
  // are hex digits.
  EXPECT_TRUE(shows(screen(), 5, 23,
                    "\x9A"
                    "ber Tippen Anlage ein St\x81"
                    "ck verfahren und i<cr>k<cr> notieren",
                    cyan));
  EXPECT_TRUE(shows(screen(), 5, 24, "Werte i und k nach Z\x84hler2 und Nenner2 eintragen -> f29/f30", cyan));
  // The rest of the screen was cleared in the same colours.
  EXPECT_EQ(console::cellAt(screen(), 1, 1).attribute, cyan);
  // No text reaches this corner, so its attribute comes from clearScreen, which fills with the
  // colours set before it.
  EXPECT_EQ(console::cellAt(screen(), 80, 25).attribute, cyan);
}

TEST_F(EntryTest, FreshEntryFormsTheDifferencesAndShowsTheirValue) {
  // 1000 - 400 = 600 and 300 - 500 = -200. With one difference negative, the signed fields and the
  // magnitudes have to differ, and 600 over -200 shows as -3.
  fake.type("1000\r400\r300\r500\r");
  enter();

  EXPECT_FALSE(state.finished);
  EXPECT_EQ(state.signedNumeratorDiff, 600);
  EXPECT_EQ(state.signedDenominatorDiff, -200);
  EXPECT_EQ(state.numerator, 600);
  EXPECT_EQ(state.denominator, 200);
  EXPECT_EQ(state.shownNumerator, 600);
  EXPECT_EQ(state.shownDenominator, 200);

  EXPECT_TRUE(shows(screen(), 5, 10, "Z\x84hler1 (Integer) : ", labelColours));
  EXPECT_TRUE(shows(screen(), 25, 10, "1000      ", fieldColours));
  EXPECT_TRUE(shows(screen(), 45, 10, "Z\x84hler2 (Integer) : ", labelColours));
  EXPECT_TRUE(shows(screen(), 65, 10, "400       ", fieldColours));
  // The bar sets no colours of its own and takes those of the last input field.
  EXPECT_TRUE(shows(screen(), 25, 11, "----------", fieldColours));
  EXPECT_TRUE(shows(screen(), 35, 11, " = -3.000000", valueColours));
  EXPECT_TRUE(shows(screen(), 5, 12, "Nenner1 (Integer) : ", labelColours));
  EXPECT_TRUE(shows(screen(), 25, 12, "300       ", fieldColours));
  EXPECT_TRUE(shows(screen(), 45, 12, "Nenner2 (Integer) : ", labelColours));
  EXPECT_TRUE(shows(screen(), 65, 12, "500       ", fieldColours));
  // The value fills columns 35 to 46, so 47 to 80 have to be still blank.
  EXPECT_EQ(textAt(screen(), 47, 11, 34), std::string(34, ' '));
  // Row 4 holds the measured numerator, which is drawn on adopted screens only.
  EXPECT_TRUE(rowBlank(screen(), 4));
}

struct ValidEntry {
  const char* name;
  // The four readings in the order they are asked for, each closed by \r.
  const char* keys;
  int32_t signedNumeratorDiff, signedDenominatorDiff;
  const char* value;  // row 11 from column 35
};

// Googletest finds this by argument-dependent lookup and prints the name in a failure instead of
// the bytes of the struct.
void PrintTo(const ValidEntry& c, std::ostream* os) { *os << c.name; }

// The second base adds only the parameter. TestWithParam would bring in another Test base beside
// the one from EntryTest.
class ValidEntryTest : public EntryTest, public ::testing::WithParamInterface<ValidEntry> {};

TEST_P(ValidEntryTest, Converts) {
  const ValidEntry& e = GetParam();
  fake.type(e.keys);
  enter();
  EXPECT_FALSE(state.finished);
  EXPECT_EQ(state.signedNumeratorDiff, e.signedNumeratorDiff);
  EXPECT_EQ(state.signedDenominatorDiff, e.signedDenominatorDiff);
  // The table holds only signed differences; the magnitudes are derived here. Negating is in range
  // as long as no row expects -2147483648.
  EXPECT_EQ(state.numerator, e.signedNumeratorDiff < 0 ? -e.signedNumeratorDiff : e.signedNumeratorDiff);
  EXPECT_EQ(state.denominator, e.signedDenominatorDiff < 0 ? -e.signedDenominatorDiff : e.signedDenominatorDiff);
  EXPECT_TRUE(shows(screen(), 35, 11, e.value, valueColours));
  // Shows that all four readings were taken, even when the first of a pair does not convert.
  EXPECT_TRUE(fake.keys.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Entries, ValidEntryTest,
    ::testing::Values(
        // Only the second reading of a pair decides: letters as the first count as 0.
        ValidEntry{"LettersAsFirstReading", "abc\r500\r3\r1\r", -500, 2, " = -250.000000"},
        ValidEntry{"LeadingBlankConverts", "10\r4\r1\r 5\r", 6, -4, " = -1.500000"},
        ValidEntry{"BothNegative", "0\r3\r0\r7\r", -3, -7, " = 0.428571"},
        ValidEntry{"HexadecimalReadings", "$10\r0\r-$3\r0\r", 16, -3, " = -5.333333"},
        ValidEntry{"LargestPositiveDifference", "2147483647\r0\r1\r0\r", 2147483647, 1, " = 2147483647.000000"},
        ValidEntry{"LargestNegativeDifference", "-2147483647\r0\r0\r1\r", -2147483647, -1,
                   " = 2147483647.000000"},
        ValidEntry{"ReadingsNearTheLimits", "2147483000\r1\r2147480000\r3\r", 2147482999, 2147479997,
                   " = 1.000001"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct InvalidEntry {
  const char* name;
  // Holds only the readings that are taken: two when the numerator pair ends the entry, four when
  // the denominator pair does.
  const char* keys;
  int messageRow;  // where "RATIX-Ende" stands
};

void PrintTo(const InvalidEntry& c, std::ostream* os) { *os << c.name; }

class InvalidEntryTest : public EntryTest, public ::testing::WithParamInterface<InvalidEntry> {};

// The rows end for different reasons. 500 and "abc" leave a difference of 500, so it is the
// conversion error that ends the entry. A trailing blank does not convert, though a leading one in
// the valid table does. -2147483648 - 2147483647 is -4294967295, which would wrap to 1, so
// pairDifference returns 0.
TEST_P(InvalidEntryTest, EndsWithClosingMessage) {
  const InvalidEntry& e = GetParam();
  fake.type(e.keys);
  enter();
  EXPECT_TRUE(state.finished);
  EXPECT_TRUE(fake.keys.empty());
  EXPECT_TRUE(shows(screen(), 1, e.messageRow, "RATIX-Ende", labelColours));
  EXPECT_EQ(screen().cursorColumn, 1);
  // The message is closed with a line end, which puts the cursor at the start of the next row.
  EXPECT_EQ(screen().cursorRow, e.messageRow + 1);
  if (e.messageRow == 11) {
    // The denominator pair is neither drawn nor read, the bar not drawn.
    EXPECT_TRUE(rowBlank(screen(), 12));
    // The message shares row 11 but fills only columns 1 to 10, so the bar's columns 25 to 34 can
    // be tested for blanks.
    EXPECT_EQ(textAt(screen(), 25, 11, 10), "          ");
  } else {
    // The bar is drawn between the two pairs and is there when the second fails; the value follows
    // the second test and is missing.
    EXPECT_TRUE(shows(screen(), 25, 11, "----------", fieldColours));
    EXPECT_EQ(textAt(screen(), 35, 11, 3), "   ");  // no value
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Entries, InvalidEntryTest,
    ::testing::Values(
        InvalidEntry{"EqualNumeratorReadings", "500\r500\r", 11},
        InvalidEntry{"EmptyZaehler2", "500\r\r", 11},
        InvalidEntry{"LettersAsZaehler2", "500\rabc\r", 11},
        InvalidEntry{"Zaehler2OutOfRange", "1\r2147483648\r", 11},
        InvalidEntry{"EqualDenominatorReadings", "1000\r400\r300\r300\r", 13},
        InvalidEntry{"EmptyNenner2", "1000\r400\r300\r\r", 13},
        InvalidEntry{"TrailingBlankInNenner2", "1000\r400\r300\r500 \r", 13},
        // Differences whose magnitude needs 32 bits; wrapped, they would
        // make a small fraction that was never measured (-2, 1).
        InvalidEntry{"NumeratorDifferenceOf2To31", "2147483647\r-1\r", 11},
        InvalidEntry{"NumeratorDifferenceOfMinus2To31", "-2147483648\r0\r", 11},
        InvalidEntry{"NumeratorDifferenceWrapsToMinus2", "2147483647\r-2147483647\r", 11},
        InvalidEntry{"DenominatorDifferenceWrapsTo1", "7\r2\r-2147483648\r2147483647\r", 13}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A fresh entry with differences -600 and 900 whose approximation 2 over 3
// was taken over.
TEST_F(EntryTest, AdoptedEntryShowsMeasuredAndWorkingFractionWithoutReading) {
  // The signs come from these two fields alone; the other terms set here are magnitudes.
  state.signedNumeratorDiff = -600;
  state.signedDenominatorDiff = 900;
  // Different from the working terms below, so that a screen mixing up the two fractions would
  // fail.
  state.shownNumerator = 600;
  state.shownDenominator = 900;
  state.numerator = 2;
  state.denominator = 3;
  state.adopted = true;

  enter();  // no key typed: a read would throw

  EXPECT_FALSE(state.finished);
  // Showing an adopted fraction has to leave the state alone, because the next search starts from
  // these terms.
  EXPECT_EQ(state.numerator, 2);
  EXPECT_EQ(state.denominator, 3);
  EXPECT_EQ(state.signedNumeratorDiff, -600);
  EXPECT_EQ(state.shownDenominator, 900);

  EXPECT_TRUE(shows(screen(), 25, 4, "    -600", labelColours));
  // The measured value is shown with eight decimals, the working one in row 11 with six, so -600
  // over 900 and -2 over 3 differ on screen only in length.
  EXPECT_TRUE(shows(screen(), 25, 5, "---------- = -0.66666667", labelColours));
  EXPECT_TRUE(shows(screen(), 25, 6, "     900", labelColours));
  EXPECT_TRUE(shows(screen(), 1, 10, "Dif.-Z\x84hler (Integer) : ", labelColours));
  EXPECT_TRUE(shows(screen(), 25, 10, "      -2  ", fieldColours));
  EXPECT_TRUE(shows(screen(), 25, 11, "----------", fieldColours));
  EXPECT_TRUE(shows(screen(), 35, 11, " = -0.666667", valueColours));
  EXPECT_TRUE(shows(screen(), 1, 12, "Dif.-Nenner (Integer) : ", labelColours));
  EXPECT_TRUE(shows(screen(), 25, 12, "       3  ", fieldColours));
  EXPECT_EQ(textAt(screen(), 35, 10, 46), std::string(46, ' '));  // no Zähler2
  // The same for Nenner2, whose label would start at column 45 and its field at column 65.
  EXPECT_EQ(textAt(screen(), 35, 12, 46), std::string(46, ' '));
}

}  // namespace
}  // namespace ratix
