/*
 * Feeds a program's bytes to libvterm and lets tests query the screen that results. feed() drives
 * it all: while libvterm parses, it changes its own cells and calls back into EmulatorCallbacks,
 * which collects the bells, the cursor's visibility, the scrolled-off rows and the answers to
 * queries. The reading methods ask libvterm for its cells at the time of the call, so no second
 * copy of the screen can go stale. Callers count columns and rows from 1, libvterm from 0. Answers
 * wait until the caller fetches them with takeAnswers().
 */
#include "tests/e2e/emulated_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <gtest/gtest.h>

#include "console/text/cp437.h"

namespace e2e {

namespace {

// The exact RGB values of the PC palette, for programs that send colours as
// RGB rather than as palette indices.
constexpr uint8_t pcRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// ANSI colour order (red is 1, blue 4) against the PC order (blue 1, red 4).
constexpr int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int pcColour(const VTermColor& c) {
  // Tested first because a default colour in libvterm also carries an index or RGB value, which
  // would otherwise pass for a colour the program had set.
  if (c.type & VTERM_COLOR_DEFAULT_MASK) return terminalDefault;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    int index = c.indexed.idx;
    if (index >= 16) return otherColour;
    // The low three bits choose the hue and bit 3 the brightness: index 9, bright red, gives
    // ansiToPc[1] + 8 = 12.
    return ansiToPc[index & 7] + (index & 8);
  }
  for (int i = 0; i < 16; ++i) {
    if (c.rgb.red == pcRgb[i][0] && c.rgb.green == pcRgb[i][1] && c.rgb.blue == pcRgb[i][2]) return i;
  }
  return otherColour;
}

std::string utf8Of(char32_t codePoint) {
  char buffer[4];
  int n = console::encodeUtf8(codePoint, buffer);
  return std::string(buffer, static_cast<std::size_t>(n));
}

int keyCode(Key key) {
  switch (key) {
    case Key::enter: return VTERM_KEY_ENTER;
    case Key::backspace: return VTERM_KEY_BACKSPACE;
    case Key::tab: return VTERM_KEY_TAB;
    case Key::esc: return VTERM_KEY_ESCAPE;
    case Key::up: return VTERM_KEY_UP;
    case Key::down: return VTERM_KEY_DOWN;
    case Key::left: return VTERM_KEY_LEFT;
    case Key::right: return VTERM_KEY_RIGHT;
    case Key::home: return VTERM_KEY_HOME;
    case Key::end: return VTERM_KEY_END;
    case Key::pageUp: return VTERM_KEY_PAGEUP;
    case Key::pageDown: return VTERM_KEY_PAGEDOWN;
    case Key::insert: return VTERM_KEY_INS;
    case Key::del: return VTERM_KEY_DEL;
    // What is left are the function keys. The sum needs f1 to f12 to stay consecutive in Key: f3
    // is f1 + 2 and gives function key 3.
    default: return VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::f1) + 1);
  }
}

}  // namespace

// libvterm calls back into the screen through these.
struct EmulatorCallbacks {
  static void output(const char* bytes, std::size_t length, void* user) {
    // libvterm has one output channel for key presses and for answers to queries; the flag set in
    // keyBytes() tells them apart.
    auto* s = static_cast<EmulatedScreen*>(user);
    (s->capturingKeys_ ? s->keyBytes_ : s->answers_).append(bytes, length);
  }
  static int bell(void* user) {
    ++static_cast<EmulatedScreen*>(user)->bells_;
    return 1;
  }
  static int pushLine(int columns, const VTermScreenCell* cells, void* user) {
    std::string row;
    // A cell never written holds 0 and becomes a blank, so the row keeps its full width: "1" on 80
    // columns is stored with 79 blanks after it.
    for (int c = 0; c < columns; ++c) row += cells[c].chars[0] == 0 ? std::string(" ") : utf8Of(cells[c].chars[0]);
    static_cast<EmulatedScreen*>(user)->scrollback_.push_back(std::move(row));
    return 1;
  }
  static int property(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<EmulatedScreen*>(user)->cursorVisible_ = value->boolean;
    return 1;
  }
};

void PrintTo(const Position& p, std::ostream* os) { *os << "column " << p.column << ", row " << p.row; }

// n runs from 1 to 12, and functionKey(1) is f1 itself.
Key functionKey(int n) { return static_cast<Key>(static_cast<int>(Key::f1) + n - 1); }

EmulatedScreen::EmulatedScreen(int columns, int rows) : columns_(columns), rows_(rows) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &EmulatorCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // Static because libvterm keeps the pointer and makes no copy of the table. Callbacks left null
  // by c{} are skipped.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.bell = &EmulatorCallbacks::bell;
    c.settermprop = &EmulatorCallbacks::property;
    c.sb_pushline = &EmulatorCallbacks::pushLine;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // The reset comes last, so the callbacks already stand for whatever it reports.
  vterm_screen_reset(screen_, 1);
}

EmulatedScreen::~EmulatedScreen() { vterm_free(vt_); }

void EmulatedScreen::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string EmulatedScreen::takeAnswers() {
  std::string answers = std::move(answers_);
  // A moved-from string has no specified contents; clearing it keeps old answers from going back
  // twice.
  answers_.clear();
  return answers;
}

std::string EmulatedScreen::keyBytes(Key key) {
  keyBytes_.clear();
  // libvterm calls output() before vterm_keyboard_key returns, so the flag needs to stand just for
  // this call. Left on, it would send later answers to queries into keyBytes_.
  capturingKeys_ = true;
  vterm_keyboard_key(vt_, static_cast<VTermKey>(keyCode(key)), VTERM_MOD_NONE);
  capturingKeys_ = false;
  return keyBytes_;
}

void EmulatedScreen::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  // libvterm takes rows before columns, the reverse of this class.
  vterm_set_size(vt_, rows, columns);
}

CellInfo EmulatedScreen::cell(int column, int row) const {
  CellInfo info;
  info.text = " ";
  if (column < 1 || column > columns_ || row < 1 || row > rows_) {
    ADD_FAILURE() << "no cell at column " << column << ", row " << row;
    return info;
  }
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  if (c.chars[0] == 0xFFFFFFFF) {
    info.text.clear();  // the right half of a double-width character
  } else if (c.chars[0] != 0) {
    // A cell can hold a base character with combining marks; the list ends at a 0 or when the
    // array is full.
    info.text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) info.text += utf8Of(c.chars[i]);
  }
  // The colours stay as libvterm gives them under reverse video: they are not swapped here, and
  // the flag tells the caller.
  info.foreground = pcColour(c.fg);
  info.background = pcColour(c.bg);
  info.blink = c.attrs.blink;
  info.bold = c.attrs.bold;
  info.reverse = c.attrs.reverse;
  return info;
}

// Counts cells, not bytes, and clips at the screen's edges, where cell() would report a failure:
// column 0 with count 3 gives columns 1 and 2.
std::string EmulatedScreen::text(int column, int row, int count) const {
  std::string s;
  if (row < 1 || row > rows_) return s;
  for (int c = std::max(column, 1); c < column + count && c <= columns_; ++c) s += cell(c, row).text;
  return s;
}

std::string EmulatedScreen::row(int row) const { return text(1, row, columns_); }

std::string EmulatedScreen::screenText() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) s += '\n';
    s += row(r);
  }
  return s;
}

bool EmulatedScreen::screenContains(std::string_view utf8) const {
  for (int r = 1; r <= rows_; ++r)
    if (row(r).find(utf8) != std::string::npos) return true;
  return false;
}

Position EmulatedScreen::cursor() const {
  VTermPos pos;
  // The cursor belongs to libvterm's state layer, not to its screen layer.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1};
}

std::string EmulatedScreen::picture() const {
  const int cursorRow = cursor().row;
  std::string s;
  const std::string rule = "    +" + std::string(static_cast<std::size_t>(columns_), '-') + "+\n";
  s += rule;
  for (int r = 1; r <= rows_; ++r) {
    char number[16];
    // Four characters wide, like the four blanks before the rule's corner, so the frame lines up.
    std::snprintf(number, sizeof number, "%3d ", r);
    s += std::string(number) + "|" + row(r) + "|" + (r == cursorRow ? " <" : "") + "\n";
  }
  s += rule;
  return s;
}

std::string fromCp437(std::string_view cp437) {
  std::string s;
  for (char c : cp437) {
    unsigned char b = static_cast<unsigned char>(c);
    // Bytes below 0x20 are looked up as well, since code page 437 has glyphs there. The unsigned
    // copy keeps bytes from 0x80 up from turning negative where char is signed.
    s += (b >= 0x20 && b < 0x7F) ? std::string(1, c) : utf8Of(console::cp437ToUnicode(b));
  }
  return s;
}

}  // namespace e2e
