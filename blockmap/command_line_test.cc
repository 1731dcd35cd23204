// The arguments that never start a report: a run with valid names ends the
// process, and the end-to-end tests take it.
#include "blockmap/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/command_line_run.h"

namespace blockmap {
namespace {

using console::test_support::Outcome;

// The arguments leave out the program's name, which is passed separately. A path in outPath takes
// the place of the standard output, as /dev/full does in the last test.
Outcome run(std::vector<const char*> arguments, const char* outPath = nullptr) {
  return console::test_support::runCaught(runWithArguments, "blockmap", std::move(arguments), outPath);
}

TEST(BlockmapCommandLine, HelpAndVersionGoToStandardOutput) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  // Searching backwards from position 0 can match only at the start, so this checks a prefix
  // without tying the test to the whole help text.
  EXPECT_EQ(help.out.rfind("Aufruf: blockmap\n        blockmap [--] LISTING [BERICHT]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit-Codes:"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run({"-h"}).out, help.out);

  const Outcome version = run({"--version"});
  EXPECT_EQ(version.code, 0);
  // The match covers the whole output: one line with three numbers and nothing else. The version
  // can change without touching the test.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("blockmap [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(run({"-V"}).out, version.out);
}

// One refused command line. The name becomes part of the test's name, so it must be unique and
// made of letters and digits. The arguments are bare pointers, so their text has to outlive the
// tests. The expected message leaves out the "blockmap: " prefix and the hint line, which the test
// adds.
struct Wrong {
  const char* name;
  std::vector<const char*> arguments;
  std::string err;
};
// GoogleTest finds this by the type's namespace and prints the name, where it would otherwise dump
// the struct's bytes.
void PrintTo(const Wrong& w, std::ostream* os) { *os << w.name; }

class BlockmapWrongArguments : public ::testing::TestWithParam<Wrong> {};

TEST_P(BlockmapWrongArguments, OneLineAndTheHintOnStandardErrorAndCodeTwo) {
  const Outcome o = run(GetParam().arguments);
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  // Compared whole, so a second message or a missing hint fails too.
  EXPECT_EQ(o.err, "blockmap: " + GetParam().err + "\nHilfe: blockmap --help\n");
}

// One character over the limit of 255. At namespace scope because the cases keep only the pointer
// from c_str().
const std::string tooLong(256, 'a');
// At 486 bytes it is under the 765 that takeName converts, so the refusal comes from counting the
// converted characters, not from the size check before it.
const std::string longUmlauts = std::string(26, 'a') + [] {
  std::string s;
  for (int i = 0; i < 230; ++i) s += "\xc3\xa4";  // 256 characters in 486 bytes
  return s;
}();

// After "--" a leading dash no longer makes an option, so "-a", "-b" and "-c" count as three
// names, yet a lone "-" is still refused. The last argument turns each case's name into the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BlockmapWrongArguments,
    ::testing::Values(
        Wrong{"UnknownOption", {"--hilfe"}, "unbekannte Option --hilfe"},
        Wrong{"OptionAfterAName", {"L.TXT", "-x"}, "unbekannte Option -x"},
        Wrong{"HelpWithAName", {"L.TXT", "--help"}, "--help steht allein"},
        Wrong{"ShortHelpWithAName", {"-h", "L.TXT"}, "-h steht allein"},
        Wrong{"OnlyTheDoubleDash", {"--"}, "LISTING fehlt"},
        Wrong{"DashAfterTheDoubleDash", {"--", "-"}, "LISTING \"-\" ist kein Name (die Standardeingabe: \"\")"},
        Wrong{"ThreeNamesAfterTheDoubleDash",
              {"--", "-a", "-b", "-c"},
              "höchstens LISTING und BERICHT, angegeben: 3 Argumente"},
        Wrong{"OptionEscaped", {"-\x1b]0;x\x07"}, "unbekannte Option -\\x1b]0;x\\x07"},
        Wrong{"ControlByteInANameEscaped", {"L\r.TXT"}, "LISTING \"L\\x0d.TXT\": nur Zeichen der Codepage 437"},
        Wrong{"ThreeNames", {"L.TXT", "B.BLK", "C"}, "höchstens LISTING und BERICHT, angegeben: 3 Argumente"},
        Wrong{"DashListing", {"-"}, "LISTING \"-\" ist kein Name (die Standardeingabe: \"\")"},
        Wrong{"DashReport", {"L.TXT", "-"}, "BERICHT \"-\" ist kein Name (der Bericht steht auf der Standardausgabe)"},
        Wrong{"EmptyReport", {"L.TXT", ""}, "BERICHT \"\" ist kein Name (der Bericht steht auf der Standardausgabe)"},
        Wrong{"ListingOutsideTheCodePage",
              {"Schnee\xe2\x98\x83.txt"},
              "LISTING \"Schnee\xe2\x98\x83.txt\": nur Zeichen der Codepage 437"},
        Wrong{"ReportOutsideTheCodePage",
              {"L.TXT", "\xe2\x82\xac.blk"},
              "BERICHT \"\xe2\x82\xac.blk\": nur Zeichen der Codepage 437"},
        // A name is a text of at most 255 characters, and used whole.
        Wrong{"ListingTooLong", {tooLong.c_str()}, "LISTING ist länger als 255 Zeichen"},
        Wrong{"ReportTooLongInCharacters", {"L.TXT", longUmlauts.c_str()}, "BERICHT ist länger als 255 Zeichen"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every write to /dev/full fails for lack of space, so the help text cannot get out and the code
// must be 101 instead of 0.
TEST(BlockmapCommandLine, FullStandardOutputGivesCode101) {
  const Outcome o = run({"--help"}, "/dev/full");
  EXPECT_EQ(o.code, 101);
  // The pattern leaves open the system's wording of the reason and the address, which may differ
  // between machines and builds.
  EXPECT_TRUE(std::regex_match(o.err, std::regex("blockmap: Standardausgabe: nicht alles geschrieben \\([^)]*\\)\n"
                                                 "Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
      << o.err;
}

}  // namespace
}  // namespace blockmap
