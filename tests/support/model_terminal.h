// A small terminal emulator that understands exactly what the screen
// renderer may send, and fails the test on anything else; and the check that
// it shows a screen.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/screen/screen.h"
#include "console/screen/screen_renderer.h"

namespace console::test_support {

struct ModelCell {
  char32_t glyph = U' ';
  int fg = 39;  // SGR colour number, or rgbFlag | rgb
  int bg = 49;
  bool blink = false;
};
constexpr int rgbFlag = 1 << 24;

class ModelTerminal {
 public:
  ModelTerminal(int columns, int rows, bool backColourErase)
      : columns_(columns),
        rows_(rows),
        bce_(backColourErase),
        bottom_(rows),
        grid_(rows, std::vector<ModelCell>(columns)) {}

  // Takes what the renderer sent; fails the test on anything it may not send.
  void feed(std::string_view bytes);

  const ModelCell& at(int column, int row) const { return grid_[row - 1][column - 1]; }
  int cursorRow = 1, cursorColumn = 1;
  bool cursorVisible = true;
  int bells = 0;
  bool wroteOutsideScreen = false;

 private:
  ModelCell blank() const { return {U' ', bce_ ? fg_ : 39, bce_ ? bg_ : 49, false}; }
  void put(char32_t cp);
  void lineFeed();
  void reverseIndex();
  size_t escape(std::string_view b, size_t i);
  void sgr(const std::vector<int>& p);

  int columns_, rows_;
  bool bce_;
  int top_ = 1, bottom_;
  int fg_ = 39, bg_ = 49;
  bool blink_ = false;
  bool pendingWrap_ = false;
  std::vector<std::vector<ModelCell>> grid_;
};

// The colours a PC attribute must show in: the 16-colour SGR numbers, or the
// exact palette in 24 bits.
ModelCell expectedLook(const Screen& s, const Cell& c, bool trueColour);

// The terminal shows the screen (its window of it), the cursor in place.
::testing::AssertionResult showsScreen(const ModelTerminal& m, const Screen& s, const TerminalView& v);

}  // namespace console::test_support
