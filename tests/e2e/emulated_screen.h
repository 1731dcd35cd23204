// The terminal that an end-to-end test sees: libvterm takes in the bytes a
// program writes and holds the screen, its cells and colours as PC palette
// numbers, the cursor and the bells; it answers the program's queries and
// says which bytes a key sends in the modes the program has set.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Cell colours besides the PC palette numbers 0-15.
constexpr int terminalDefault = -1;  // no colour set: the terminal's own
constexpr int otherColour = -2;      // a colour outside the PC palette

struct Position {
  int column = 1;
  int row = 1;
  bool operator==(const Position&) const = default;
};
void PrintTo(const Position& p, std::ostream* os);

struct CellInfo {
  std::string text;  // UTF-8 of what the cell shows; " " when empty
  int foreground = terminalDefault;
  int background = terminalDefault;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

// clang-format off
enum class Key {
  enter, backspace, tab, esc,
  up, down, left, right,
  home, end, pageUp, pageDown, insert, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};
// clang-format on
// F1..F12 by number.
Key functionKey(int n);

class EmulatedScreen {
 public:
  EmulatedScreen(int columns, int rows);
  ~EmulatedScreen();
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  // Takes in what the program wrote.
  void feed(std::string_view bytes);
  // What the terminal has answered to the program's queries (cursor
  // position, device attributes) since the last call, to go back to it.
  std::string takeAnswers();
  // The bytes xterm sends for the key in the program's current modes.
  std::string keyBytes(Key key);
  void resize(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Cells are UTF-8, empty cells blanks; rows, columns and cells 1-based.
  std::string row(int row) const;
  std::string text(int column, int row, int count) const;
  std::string screenText() const;
  // Row by row: a text never matches across a row's end.
  bool screenContains(std::string_view utf8) const;
  Position cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  // A cell outside the screen is a test failure.
  CellInfo cell(int column, int row) const;
  int bellCount() const { return bells_; }
  // The rows that scrolled off the top into the scrollback, oldest first,
  // each as row() would give it; a cleared screen adds none, as in xterm.
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  // The rows framed and numbered, the cursor's row marked, for failure
  // messages.
  std::string picture() const;

 private:
  friend struct EmulatorCallbacks;

  int columns_;
  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool capturingKeys_ = false;
  std::string keyBytes_;
  std::string answers_;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::vector<std::string> scrollback_;
};

// UTF-8 of a code page 437 text.
std::string fromCp437(std::string_view cp437);

}  // namespace e2e
