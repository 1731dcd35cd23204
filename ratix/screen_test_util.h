// Screen checks and a recording terminal shared by the calculator's tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/keys/keys.h"
#include "console/screen/screen.h"
#include "tests/support/fake_terminal.h"

namespace ratix::test_support {

using console::Screen;
using console::test_support::FakeTerminal;

constexpr uint8_t on(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>(background << 4 | foreground);
}

inline std::string textAt(const Screen& s, int column, int row, int count) {
  std::string t;
  for (int c = column; c < column + count && c <= console::screenColumns; ++c)
    t += static_cast<char>(console::cellAt(s, c, row).character);
  return t;
}

// The text stands at column, row, every character in that attribute.
inline ::testing::AssertionResult shows(const Screen& s, int column, int row, std::string_view text,
                                        uint8_t attribute) {
  const std::string found = textAt(s, column, row, static_cast<int>(text.size()));
  if (found != text)
    return ::testing::AssertionFailure() << "column " << column << ", row " << row << ": expected \"" << text
                                         << "\", found \"" << found << "\"";
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const uint8_t a = console::cellAt(s, column + i, row).attribute;
    if (a != attribute) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "attribute %02X at column %d, row %d, expected %02X", a, column + i, row,
                    attribute);
      return ::testing::AssertionFailure() << buf << " (text \"" << text << "\")";
    }
  }
  return ::testing::AssertionSuccess();
}

inline bool rowBlank(const Screen& s, int row) {
  return textAt(s, 1, row, console::screenColumns) == std::string(console::screenColumns, ' ');
}

inline constexpr std::string_view takeOverPrompt =
    "Funktions-Taste f\x81r \x9A"
    "bernahme ";

// Keeps the screens that matter in a whole session: the one at each wait for
// the take-over key, and the one that the closing pause shows.
class SessionTerminal : public FakeTerminal {
 public:
  std::vector<Screen> panels;
  Screen atPause;

  console::KeyRead readKey() override {
    if (shown.cursorColumn == 80 && shown.cursorRow == 20 && textAt(shown, 50, 20, 30) == takeOverPrompt)
      panels.push_back(shown);
    return FakeTerminal::readKey();
  }
  void sleep(uint16_t milliseconds) override {
    atPause = shown;
    FakeTerminal::sleep(milliseconds);
  }
};

// Scan codes of a few scan keys.
constexpr uint8_t scanF1 = console::keys::scan::f1.plain, scanUp = console::keys::scan::up.plain,
                  scanAltX = console::keys::scan::alt('x');

}  // namespace ratix::test_support
