// The formatted writes through both of their sinks, the console and an
// output file, which is why they are tested here and not beside them in
// text/.
#include "console/text/formatted_write.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text_files/text_file.h"
#include "tests/support/console_test.h"
#include "tests/support/fake_terminal.h"

namespace console {
namespace {

using test_support::ConsoleTest;
using test_support::FakeTerminal;
using test_support::padded;

// A width is a minimum: 12 characters in width 15 get 3 blanks in front, while a width of 10, 0 or
// -5 adds none and drops nothing. The real cases also pin the rounding: two thirds with 6 decimals
// ends in 7, and -1.5 with none gives -2.
TEST(ConsoleWrite, WidthsPadOnTheLeftAndNeverCut) {
  struct Case {
    const char* name;
    std::function<void()> write;
    std::string_view shown;
  };
  const Case cases[] = {
      {"text wider than width", [] { writeText(consoleSink, "abcdefghijkl", 10); }, "abcdefghijkl"},
      {"text padded", [] { writeText(consoleSink, "abcdefghijkl", 15); }, "   abcdefghijkl"},
      {"text width 0", [] { writeText(consoleSink, "ab", 0); }, "ab"},
      {"text negative width", [] { writeText(consoleSink, "ab", -5); }, "ab"},
      {"empty text padded", [] { writeText(consoleSink, "", 3); }, "   "},
      {"blank char width 10", [] { writeChar(consoleSink, ' ', 10); }, "          "},
      {"char width 1", [] { writeChar(consoleSink, 'x', 1); }, "x"},
      {"char width 0", [] { writeChar(consoleSink, 'x', 0); }, "x"},
      {"char width 3", [] { writeChar(consoleSink, 'x', 3); }, "  x"},
      {"integer padded", [] { writeInteger(consoleSink, -5, 8); }, "      -5"},
      {"zero", [] { writeInteger(consoleSink, 0); }, "0"},
      {"smallest integer in full", [] { writeInteger(consoleSink, INT32_MIN, 5); }, "-2147483648"},
      {"real width 1", [] { writeReal(consoleSink, 2.0L / 3.0L, 1, 6); }, "0.666667"},
      {"real decimals", [] { writeReal(consoleSink, 5, 0, 8); }, "5.00000000"},
      {"real no decimals", [] { writeReal(consoleSink, -1.5L, 0, 0); }, "-2"},
      {"real padded", [] { writeReal(consoleSink, 1.25L, 8, 2); }, "    1.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new terminal for each case, so that its row, cursor and count of presents come from one
    // write alone.
    FakeTerminal t;
    initConsole(t);
    c.write();
    // Columns count from 1, so the 15 characters of the padded text leave the cursor at 16.
    EXPECT_EQ(t.row(1), padded(c.shown));
    // Blanks show as nothing: the cursor tells how many were written.
    EXPECT_EQ(t.shown.cursorColumn, c.shown.size() + 1);
    // Padding and text reach the sink as one write operation, so they are presented together.
    EXPECT_EQ(t.presents, 1);
  }
}

TEST_F(ConsoleTest, FileSinkGetsTheSameBytes) {
  std::string path = ::testing::TempDir() + "console_sink.txt";
  // On the heap, as the object holds its 64 KiB buffer within itself.
  auto file = std::make_unique<OutputTextFile>();
  ASSERT_EQ(createForWriting(*file, path), 0);
  writeInteger(*file, -5, 4);
  writeLineEnd(*file);
  writeReal(*file, 0.5L, 0, 1);
  // Width 300 needs 299 blanks, which go to the buffer as 256 and then 43.
  writeChar(*file, 'x', 300);  // more blanks than are handed over at once
  writeText(*file, "\x84", 2);
  // These few bytes stay in the buffer of a disk file until the close writes them, so it must come
  // before the reading.
  close(*file);
  // Binary, so that the CR LF is compared as written.
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, "  -5\r\n0.5" + std::string(299, ' ') + "x \x84");
  EXPECT_EQ(t.presents, 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace console
