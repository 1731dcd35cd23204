#include "console/text/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

std::string toCp437(const std::string& utf8, int capacity = 300) {
  char out[300];
  const int n = utf8ToCp437(utf8, out, capacity);
  return n < 0 ? "(refused)" : std::string(out, static_cast<std::size_t>(n));
}

// A name given in UTF-8 must come back from the file layer as the very same
// UTF-8, so every byte from 32 up goes there and back.
TEST(Cp437Names, EveryByteFromBlankUpGoesThereAndBack) {
  std::string all;
  for (int b = 32; b < 256; ++b) all += static_cast<char>(b);
  char utf8[3 * 224];
  const int length = cp437ToUtf8(all, utf8, sizeof utf8);
  ASSERT_GT(length, 0);
  EXPECT_EQ(toCp437(std::string(utf8, static_cast<std::size_t>(length))), all);
}

TEST(Cp437Names, RefusesWhatHasNoExactByte) {
  struct {
    const char* name;
    std::string utf8;
    std::string cp437;
    // clang-format off
  } const cases[] = {
      {"umlauts", "\xc3\x9c" "bersicht f\xc3\xbcr Achse", "\x9a" "bersicht f\x81r Achse"},
      {"empty", "", ""},
      {"no glyph in the code page", "Schnee\xe2\x98\x83", "(refused)"},
      // The look-alike a keyboard may send is no name: back from the file
      // layer it would be another.
      {"beta for sharp s", "Stra\xce\xb2" "e", "(refused)"},
      {"a control byte", "a\tb", "(refused)"},
      {"the glyph of a control byte", "\xe2\x98\xba", "(refused)"},
      {"malformed UTF-8", "a\xc3", "(refused)"},
      {"a lone continuation byte", "a\x9c", "(refused)"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(toCp437(c.utf8), c.cp437) << c.name;
}

TEST(Cp437Names, RefusesWhatDoesNotFit) {
  EXPECT_EQ(toCp437("abc", 3), "abc");
  EXPECT_EQ(toCp437("abcd", 3), "(refused)");
}

}  // namespace
}  // namespace console
