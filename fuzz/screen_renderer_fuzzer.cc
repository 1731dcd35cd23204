// The screen renderer against a terminal emulator (libvterm) of any size,
// also smaller or larger than the screen: after every frame the emulator
// must show the screen's cells within the window, in their colours, with
// the cursor in its place and nothing outside the window.
//
// Input: the terminal's rows and columns, a flags byte (bit 0: 24-bit
// colours, bit 1: colours chosen from the start), then operations:
//   F0 frame   F1 a: attribute a   F2 clear   F3 scroll   F4 c r: cursor
//   F5 r c: resize   F6 b: put byte b   F7 view forgotten (a resume)
//   any other byte: put that byte
// A frame follows the last operation too.
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/keys/key_decoder.h"
#include "console/screen/screen.h"
#include "console/screen/screen_renderer.h"
#include "console/text/cp437.h"
#include "fuzz/check.h"

using console::Screen;
using console::TerminalView;

namespace {

int rowsOf(uint8_t b) { return 1 + b % 40; }
int columnsOf(uint8_t b) { return 1 + b % 100; }

class Emulator {
 public:
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible = value->boolean;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }
  void receive(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  VTermPos cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }

  bool cursorVisible = true;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// The PC colour as the renderer sends it: an ANSI index (PC blue is bit 0,
// ANSI red), or the PC palette's RGB.
bool showsColour(const VTermColor& c, int pc, bool trueColour) {
  static constexpr uint32_t rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  static constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (c.type & VTERM_COLOR_DEFAULT_MASK) return false;
  if (trueColour)
    return VTERM_COLOR_IS_RGB(&c) && (uint32_t{c.rgb.red} << 16 | uint32_t{c.rgb.green} << 8 | c.rgb.blue) == rgb[pc];
  return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == ((pc & 8) | ansiOfPc[pc & 7]);
}

void compare(const Screen& s, const TerminalView& view, const Emulator& e) {
  const int rows = std::min(view.rows, console::screenRows);
  const int columns = std::min(view.columns, console::screenColumns);
  const int top = view.windowTop;
  FUZZ_CHECK(top >= 1 && top + rows - 1 <= console::screenRows);
  FUZZ_CHECK(s.cursorRow >= top && s.cursorRow < top + rows);
  for (int r = 1; r <= view.rows; ++r) {
    for (int c = 1; c <= view.columns; ++c) {
      const VTermScreenCell shown = e.cell(r, c);
      const char32_t glyph = shown.chars[0] == 0 ? U' ' : shown.chars[0];
      FUZZ_CHECK(shown.width == 1 && shown.chars[1] == 0);
      if (r > rows || c > columns) {  // beyond the screen nothing is written
        FUZZ_CHECK(glyph == U' ');
        continue;
      }
      const console::Cell& cell = cellAt(s, c, top + r - 1);
      FUZZ_CHECK(glyph == console::cp437ToUnicode(cell.character));
      if (!s.coloursChosen && cell.attribute == console::startingAttribute) {
        // The terminal's own colours.
        FUZZ_CHECK(VTERM_COLOR_IS_DEFAULT_FG(&shown.fg) && VTERM_COLOR_IS_DEFAULT_BG(&shown.bg));
        FUZZ_CHECK(!shown.attrs.blink);
      } else {
        FUZZ_CHECK(showsColour(shown.fg, cell.attribute & 0x0F, view.trueColour));
        FUZZ_CHECK(showsColour(shown.bg, (cell.attribute >> 4) & 0x07, view.trueColour));
        FUZZ_CHECK(shown.attrs.blink == ((cell.attribute & 0x80) != 0));
      }
    }
  }
  const VTermPos cursor = e.cursor();
  FUZZ_CHECK(cursor.row == s.cursorRow - top && cursor.col == std::min<int>(s.cursorColumn, columns) - 1);
  FUZZ_CHECK(e.cursorVisible);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Screen screen;
  TerminalView view;
  view.rows = rowsOf(data[0]);
  view.columns = columnsOf(data[1]);
  view.trueColour = data[2] & 1;
  screen.coloursChosen = data[2] & 2;
  forgetView(view);
  Emulator emulator(view.rows, view.columns);
  std::string frame;
  auto render = [&] {
    frame.clear();
    renderScreen(screen, view, frame);
    emulator.receive(frame);
    compare(screen, view, emulator);
  };

  size_t i = 3;
  auto argument = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const uint8_t op = data[i++];
    switch (op) {
      case 0xF0: render(); break;
      case 0xF1:
        screen.textAttribute = argument();
        screen.coloursChosen = true;
        break;
      case 0xF2: clearCells(screen); break;
      case 0xF3: scrollUp(screen); break;
      case 0xF4:
        screen.cursorColumn = static_cast<uint8_t>(1 + argument() % console::screenColumns);
        screen.cursorRow = static_cast<uint8_t>(1 + argument() % console::screenRows);
        break;
      case 0xF5:
        view.rows = rowsOf(argument());
        view.columns = columnsOf(argument());
        emulator.resize(view.rows, view.columns);
        forgetView(view);
        break;
      case 0xF6: putCharacter(screen, argument()); break;
      case 0xF7: forgetView(view); break;
      default: putCharacter(screen, op); break;
    }
  }
  render();
  return 0;
}
