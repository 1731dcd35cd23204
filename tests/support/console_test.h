// The fixture of the console's own tests: a fake terminal behind the
// console for every test, a screen row as the fake terminal gives it, and
// keys typed from a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/screen/screen.h"
#include "tests/support/fake_terminal.h"

namespace console::test_support {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { initConsole(t); }
  FakeTerminal t;
};

// The row FakeTerminal::row gives for a row that shows s: its trailing
// blanks kept.
inline std::string padded(std::string_view s) { return std::string(s) + std::string(screenColumns - s.size(), ' '); }

// A key script: each byte one ordinary key, except that a 0 byte makes the
// next byte the scan code of a scan key.
inline void typeScript(FakeTerminal& t, std::string_view script) {
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\0')
      t.typeExtended(static_cast<uint8_t>(script[++i]));
    else
      t.typeKey(static_cast<uint8_t>(script[i]));
  }
}

}  // namespace console::test_support
