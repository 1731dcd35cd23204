// The pure pieces of the real terminal (terminal_posix.cc), apart from the
// file descriptors so that tests drive them without a terminal: the key
// decoder, which turns the bytes a terminal sends into PC keys, and the
// renderers, which turn the Screen into the bytes that show it.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

// --- Keys --------------------------------------------------------------------

// How long an Esc waits for the rest of a sequence before it counts as the
// Esc key. A terminal sends a whole sequence in one write, so this only has
// to cover a slow link splitting it.
constexpr int escapeTimeoutMilliseconds = 50;

// Bytes received and not yet decoded, and what the decoder is in the middle
// of. Partial sequences and partial UTF-8 stay here from one read to the next.
struct KeyDecoder {
  static constexpr int capacity = 64;
  uint8_t bytes[capacity];
  int length = 0;
  // Inside a control string (ESC ] ... BEL / ESC \) or an overlong control
  // sequence: everything up to its end is thrown away as it arrives.
  enum class Skipping : uint8_t { nothing, controlString, controlSequence } skipping = Skipping::nothing;
  // A cursor position report (ESC [ row ; column R) is awaited: the next one
  // is taken as the answer instead of as Shift/Ctrl-F3.
  bool awaitingCursorReport = false;
  int reportedRow = 0;  // the answer, 0 until one came
  int reportedColumn = 0;
};

enum class Decoded : uint8_t {
  key,       // a key is out
  needMore,  // what is held may be the start of a sequence: read more, or
             // call again with timedOut once the Esc timeout has passed
  empty,     // nothing held
};

// Room left for feedDecoder.
inline int decoderSpace(const KeyDecoder& d) { return KeyDecoder::capacity - d.length; }

// Appends received bytes; at most decoderSpace of them are taken. Returns
// how many were.
int feedDecoder(KeyDecoder& d, const uint8_t* bytes, int count);

// Takes the next key from what is held. timedOut: nothing arrived for the
// Esc timeout since the last byte, so a partial sequence is resolved now (a
// lone Esc is the Esc key, the rest is dropped) and needMore never comes.
// Unknown and malformed sequences, characters without a code page 437 code
// and malformed UTF-8 are consumed silently.
Decoded decodeKey(KeyDecoder& d, bool timedOut, Key& key);

// Forgets every byte held (not the awaited cursor report).
void clearDecoder(KeyDecoder& d);

// --- Screen on a terminal ------------------------------------------------------

// How a cell looks on the terminal: an attribute byte, the terminal's own
// default colours, or not known.
constexpr uint16_t defaultColours = 0x100;
constexpr uint16_t unknownLook = 0xFFFF;

struct ShownCell {
  uint8_t character = ' ';
  uint16_t look = unknownLook;
};

// What the terminal shows, as far as the renderer knows: the front buffer.
struct TerminalView {
  int columns = screenColumns;  // the terminal's size
  int rows = screenRows;
  bool trueColour = false;      // 24-bit SGR colours instead of the 16 ANSI ones
  bool backColourErase = true;  // erased and scrolled-in cells take the current background
  // [terminal row - 1][column - 1] for the rows and columns that show the
  // screen (at most 25 x 80).
  ShownCell shown[screenRows][screenColumns];
  // The screen row on the terminal's first row: 1 unless the terminal has
  // fewer than 25 rows.
  int windowTop = 1;
  // The screen's counters at the last render; countersKnown false: nothing
  // known, the next render starts with a clear.
  bool countersKnown = false;
  uint32_t scrollCount = 0;
  uint32_t bellCount = 0;
  uint32_t clearCount = 0;
  // The terminal's cursor (0: not known) and current SGR look.
  int cursorRow = 0;
  int cursorColumn = 0;
  uint16_t look = unknownLook;
  bool cursorShown = false;
};

// Everything on the terminal unknown (start, resize, return from a suspend):
// the next render repaints all of it. Size and colour settings stay.
void forgetView(TerminalView& view);

// Appends to out the bytes that make the terminal show screen: only the
// cells that differ from the view, scrolls as terminal scrolls, a clear as a
// clear, the bells, and the cursor at the screen's cursor. Updates the view.
// Appends nothing when the terminal already shows the screen.
void renderScreen(const Screen& screen, TerminalView& view, std::string& out);

// The screen row shown on the terminal's first row for a terminal of that
// many rows that showed from previousTop: the least movement that keeps the
// cursor's row in sight.
int windowTopFor(int terminalRows, int previousTop, int cursorRow);

// --- Screen as plain lines (no terminal) ---------------------------------------

// Appends the rows that left the screen between before and after (scrolled
// off the top, or cleared away) as UTF-8 lines without trailing blanks.
void renderLeavingRows(const Screen& before, const Screen& after, std::string& out);

// Appends the rows that are still on the screen at the end: down to the last
// non-blank row, or to the cursor's row when the cursor stands after text.
void renderRemainingRows(const Screen& screen, std::string& out);

}  // namespace console
