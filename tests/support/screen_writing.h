// Writing into a Screen for a test's fixture.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen/screen.h"

namespace console::test_support {

// The text through the character output, starting at column, row.
inline void writeAt(Screen& s, int column, int row, std::string_view text) {
  s.cursorColumn = static_cast<uint8_t>(column);
  s.cursorRow = static_cast<uint8_t>(row);
  for (char c : text) putCharacter(s, static_cast<uint8_t>(c));
}

}  // namespace console::test_support
