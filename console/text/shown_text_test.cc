/*
 * Checks the escaping on pairs of input and expected text, ordinary names and characters that must
 * pass unchanged among them, and then the cut on an input far too long for the buffer.
 */
#include "console/text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

TEST(ShownText, EscapesWhatATerminalWouldActOn) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"ACHSE1.TXT", "ACHSE1.TXT"},
      {"C:\\Programme\\x", "C:\\Programme\\x"},  // a backslash stays
      {"\xc3\x9c"
       "bersicht \xe2\x94\x80 \xf0\x9f\x98\x80",
       "\xc3\x9c"
       "bersicht \xe2\x94\x80 \xf0\x9f\x98\x80"},
      {"a\tb\r\n\x7f", "a\\x09b\\x0d\\x0a\\x7f"},
      {"\x1b[2J", "\\x1b[2J"},
      {"\xc2\x9b"
       "2J \xc2\xa0",
       "\\xc2\\x9b2J \xc2\xa0"},                                // a C1 control, then a no-break space
      {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong, a surrogate
      {"\xe2\x94", "\\xe2\\x94"},                               // cut short
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(shown(c.text).view()), c.shown);
}

TEST(ShownText, ALongTextIsCutAndSaysSo) {
  // Escaped in full this would take 8000 bytes, so the cut is certain to happen.
  const ShownText s = shown(std::string(2000, '\x01'));
  EXPECT_LE(s.length, ShownText::capacity);
  // Seven bytes are one escape and the dots: the last escape before the cut must be whole.
  EXPECT_EQ(std::string(s.view().substr(s.length - 7)), "\\x01...");
  EXPECT_EQ(s.c_str()[s.length], 0);
}

}  // namespace
}  // namespace console
