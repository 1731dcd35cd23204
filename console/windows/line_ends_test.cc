/*
 * Runs writeWithCrLf with callbacks in place of a stream. Two tests gather the pieces in a Written
 * and compare them joined, so the text must be right wherever it was cut. The last returns an
 * error from the callback and counts the calls.
 */
#include "console/windows/line_ends.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace console {
namespace {

struct Written {
  std::vector<std::string> pieces;
  std::string all() const {
    std::string s;
    for (const std::string& p : pieces) s += p;
    return s;
  }
};

TEST(LineEnds, EveryLineFeedEndsItsLineWithCrLf) {
  struct Case {
    std::string_view bytes, written;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "a"},
      {"a\n", "a\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"3/7 = 0.428571\n2/5 = 0.400000\n", "3/7 = 0.428571\r\n2/5 = 0.400000\r\n"},
      {"Runtime error 002 at 0000:1234.\r\n", "Runtime error 002 at 0000:1234.\r\n"},  // already CR LF
      {"a\r\n\nb\r", "a\r\n\r\nb\r"},  // a carriage return alone stays alone
  };
  for (const Case& c : cases) {
    Written w;
    EXPECT_EQ(writeWithCrLf(c.bytes,
                            [&](std::string_view piece) {
                              // Copied, since the view points into writeWithCrLf's own buffer,
                              // which the next piece overwrites.
                              w.pieces.emplace_back(piece);
                              return uint16_t{0};
                            }),
              0);
    EXPECT_EQ(w.all(), c.written) << c.bytes;
  }
}

// Blocks longer than a piece: nothing lost or doubled at a piece's border,
// a line feed right after one included.
TEST(LineEnds, LongBlocksGoOutWholeInPieces) {
  // In the first line of length 4095, 4094 letters and CR LF fill a piece to exactly 4096 bytes;
  // at 4096, the 4095 letters go out first and CR LF opens the next piece.
  for (const std::size_t lineLength : {1u, 2u, 79u, 4094u, 4095u, 4096u, 5000u}) {
    std::string bytes, expected;
    for (int i = 0; i < 40; ++i) {
      bytes += std::string(lineLength - 1, static_cast<char>('a' + i % 26)) + "\n";
      expected += std::string(lineLength - 1, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    Written w;
    ASSERT_EQ(writeWithCrLf(bytes,
                            [&](std::string_view piece) {
                              w.pieces.emplace_back(piece);
                              return uint16_t{0};
                            }),
              0);
    EXPECT_EQ(w.all(), expected) << lineLength;
    for (const std::string& piece : w.pieces) EXPECT_LE(piece.size(), 4096u) << lineLength;
  }
}

TEST(LineEnds, TheFirstFailedWriteEndsIt) {
  // Written whole, these would be 20000 bytes in five pieces, so a single call shows that the
  // error ended the loop, not the input running out.
  const std::string bytes(10000, '\n');
  int calls = 0;
  EXPECT_EQ(writeWithCrLf(bytes,
                          [&](std::string_view) {
                            ++calls;
                            return uint16_t{101};
                          }),
            101);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace console
