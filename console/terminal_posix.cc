// The real terminal: the controlling terminal in raw mode, or, when the
// process has none, standard input and output as plain streams.
//
// Layers, in order: the key decoder (bytes to PC keys), the renderers
// (Screen to bytes), the signal side (handlers that only note and wake, and
// the one restore routine that every way out runs), and PosixTerminal, which
// ties them to the file descriptors.
//
// Suspend (Ctrl-Z): the SIGTSTP handler gives the terminal back as it was
// found, lets the default action stop the process, and on SIGCONT (or at
// once, where the stop is discarded) raw mode comes back (in the handler,
// with async-signal-safe calls only) and the whole screen is redrawn at the
// next present or while a key is awaited.
#include "console/terminal_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"

namespace console {

// --- Key decoder -------------------------------------------------------------

namespace {

enum class Step : uint8_t { key, swallow, needMore, controlString, controlSequence };

struct Parsed {
  Step step;
  int length;  // bytes the step takes
  Key key;
};

Parsed keyOf(uint8_t code, int length) { return {Step::key, length, {code, 0}}; }
Parsed extendedOf(uint8_t scan, int length) { return {Step::key, length, {0, scan}}; }
Parsed swallow(int length) { return {Step::swallow, length, {}}; }
Parsed needMore() { return {Step::needMore, 0, {}}; }
// What an unfinished sequence comes to: more bytes, or, after the timeout,
// nothing (the bytes held are dropped).
Parsed unfinished(int held, bool timedOut) { return timedOut ? swallow(held) : needMore(); }

// Modifier bits as in the xterm parameter m = 1 + bits.
constexpr int shiftBit = 1, altBit = 2, ctrlBit = 4, metaBit = 8;

int modifiersOf(int parameter) {
  if (parameter < 2) return 0;
  int bits = (parameter - 1) & 15;
  if (bits & metaBit) bits |= altBit;  // some terminals report Alt as Meta
  return bits & (shiftBit | altBit | ctrlBit);
}

enum NamedKey : uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  up, down, left, right, home, end, pageUp, pageDown, insert, del,
  namedKeyCount
};

struct Scans {
  uint8_t plain, shift, ctrl, alt;
};

constexpr Scans scanTable[namedKeyCount] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    // The PC gives shifted cursor keys their plain codes.
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4B, 0x4B, 0x73, 0x9B},
    {0x4D, 0x4D, 0x74, 0x9D}, {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
};

// Alt wins over Ctrl over Shift, as the PC has no code for the combinations.
Parsed namedKey(NamedKey k, int modifiers, int length) {
  const Scans& s = scanTable[k];
  uint8_t scan = (modifiers & altBit) ? s.alt : (modifiers & ctrlBit) ? s.ctrl : (modifiers & shiftBit) ? s.shift : s.plain;
  return extendedOf(scan, length);
}

// Alt with a letter, a digit, '-' or '='; 0 where the PC has no code.
uint8_t altScan(uint8_t c) {
  static constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return letters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  if (c == '-') return 0x82;
  if (c == '=') return 0x83;
  return 0;
}

constexpr uint8_t shiftTabScan = 0x0F;
constexpr int longestSequence = 32;  // beyond this a sequence is skipped as it arrives

struct Parameters {
  int value[4] = {};
  int count = 0;  // fields given (an empty field counts, as 0)
  bool any = false;
  int field = 0;

  void take(uint8_t c) {
    any = true;
    if (c >= '0' && c <= '9') {
      if (field < 4) value[field] = std::min(value[field] * 10 + (c - '0'), 9999);
    } else if (c == ';' || c == ':') {
      ++field;
    }
  }
  void finish() { count = any ? std::min(field + 1, 4) : 0; }
};

// The final letters that CSI and SS3 sequences share: the cursor keys,
// Home and End, F1-F4, and rxvt's a..d cursor keys with a modifier of their own.
bool finalLetterKey(uint8_t final, NamedKey& key) {
  switch (final) {
    case 'A': case 'a': key = up; return true;
    case 'B': case 'b': key = down; return true;
    case 'C': case 'c': key = right; return true;
    case 'D': case 'd': key = left; return true;
    case 'H': key = home; return true;
    case 'F': key = end; return true;
    case 'P': case 'Q': case 'R': case 'S': key = static_cast<NamedKey>(f1 + (final - 'P')); return true;
    default: return false;
  }
}

// ESC [ ... : xterm, VTE, tmux/screen, rxvt and the Linux console.
Parsed parseCsi(const uint8_t* b, int n, bool timedOut, int extra, KeyDecoder& d) {
  if (n < 3) return unfinished(n, timedOut);
  if (b[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (n < 4) return unfinished(n, timedOut);
    uint8_t f = b[3];
    if (f >= 'A' && f <= 'E') return namedKey(static_cast<NamedKey>(f1 + (f - 'A')), extra, 4);
    return (f >= 0x20 && f < 0x7F) ? swallow(4) : swallow(3);
  }
  int i = 2;
  bool privateMarker = false;
  if (b[i] >= '<' && b[i] <= '?') {
    privateMarker = true;
    ++i;
  }
  Parameters p;
  bool intermediates = false;
  uint8_t final = 0;
  for (;; ++i) {
    if (i >= longestSequence) return {Step::controlSequence, i, {}};
    if (i >= n) return unfinished(n, timedOut);
    uint8_t c = b[i];
    if (c >= 0x30 && c <= 0x3F && !intermediates) {
      if (c >= '<') privateMarker = true;
      p.take(c);
    } else if (c == '$' && !intermediates && !privateMarker) {
      final = c;  // rxvt ends shifted keys with '$', an intermediate byte elsewhere
      break;
    } else if (c >= 0x20 && c <= 0x2F) {
      intermediates = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      final = c;
      break;
    } else {
      return swallow(i);  // cut off by a control or non-ASCII byte, which counts on its own
    }
  }
  p.finish();
  const int length = i + 1;
  if (privateMarker || intermediates) return swallow(length);

  if (final == 'R' && d.awaitingCursorReport && p.count == 2) {
    d.awaitingCursorReport = false;
    d.reportedRow = p.value[0];
    d.reportedColumn = p.value[1];
    return swallow(length);
  }
  const int modifiers = (p.count >= 2 ? modifiersOf(p.value[1]) : 0) | extra;
  NamedKey key;
  if (finalLetterKey(final, key)) {
    if (final >= 'a') return namedKey(key, shiftBit | extra, length);  // rxvt's shifted cursor keys
    // F1-F4 come as ESC [ 1 ; m P..S only: other first parameters are
    // reports, and ESC [ P alone is the Linux console's Pause key.
    if (final >= 'P' && final <= 'S' && (p.count < 2 || p.value[0] > 1)) return swallow(length);
    return namedKey(key, modifiers, length);
  }
  switch (final) {
    case 'Z': return extendedOf(shiftTabScan, length);
    case '~': case '$': case '^': case '@': break;
    default: return swallow(length);
  }

  // ESC [ n ~ (xterm, VT220, tmux, the Linux console) and rxvt's ESC [ n $ / ^ / @.
  struct Tilde {
    uint8_t number;
    NamedKey key;
    bool shifted;  // the Linux console and rxvt send Shift-F3..F10 as key numbers of their own
  };
  static constexpr Tilde tildeKeys[] = {
      {1, home, false},  {2, insert, false}, {3, del, false},   {4, end, false},  {5, pageUp, false},
      {6, pageDown, false}, {7, home, false}, {8, end, false},  {11, f1, false},  {12, f2, false},
      {13, f3, false},   {14, f4, false},    {15, f5, false},   {17, f6, false},  {18, f7, false},
      {19, f8, false},   {20, f9, false},    {21, f10, false},  {23, f11, false}, {24, f12, false},
      {25, f3, true},    {26, f4, true},     {28, f5, true},    {29, f6, true},   {31, f7, true},
      {32, f8, true},    {33, f9, true},     {34, f10, true},
  };
  int m = extra;
  if (final == '~' && p.count >= 2) m |= modifiersOf(p.value[1]);
  if (final == '$') m |= shiftBit;
  if (final == '^') m |= ctrlBit;
  if (final == '@') m |= ctrlBit | shiftBit;
  for (const Tilde& t : tildeKeys)
    if (t.number == p.value[0]) return namedKey(t.key, m | (t.shifted ? shiftBit : 0), length);
  return swallow(length);
}

// ESC O x: xterm's application cursor keys and F1-F4, rxvt's Ctrl cursor
// keys, the keypad in application mode; some send ESC O m P with a modifier.
Parsed parseSs3(const uint8_t* b, int n, bool timedOut, int extra) {
  if (n < 3) return timedOut ? extendedOf(altScan('O'), 2) : needMore();  // Alt-O alone
  Parameters p;
  int i = 2;
  for (;; ++i) {
    if (i >= longestSequence) return {Step::controlSequence, i, {}};
    if (i >= n) return unfinished(n, timedOut);
    uint8_t c = b[i];
    if (c >= 0x30 && c <= 0x3F) {
      p.take(c);
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      return swallow(i);
    }
  }
  p.finish();
  const int length = i + 1;
  const uint8_t final = b[i];
  const int modifiers = (p.count > 0 ? modifiersOf(p.value[p.count - 1]) : 0) | extra;
  NamedKey key;
  if (finalLetterKey(final, key))  // rxvt's a..d are its Ctrl cursor keys
    return namedKey(key, final >= 'a' ? ctrlBit | extra : modifiers, length);
  switch (final) {
    case 'M': return keyOf(13, length);
    case 'X': return keyOf('=', length);
    default: break;
  }
  if (final >= 'j' && final <= 'o') return keyOf(static_cast<uint8_t>("*+,-./"[final - 'j']), length);
  if (final >= 'p' && final <= 'y') return keyOf(static_cast<uint8_t>('0' + (final - 'p')), length);
  return swallow(length);
}

Parsed parseEscape(const uint8_t* b, int n, bool timedOut, int extra, KeyDecoder& d) {
  if (n < 2) return timedOut ? keyOf(27, 1) : needMore();
  const uint8_t c = b[1];
  if (c == '[') return parseCsi(b, n, timedOut, extra, d);
  if (c == 'O') return parseSs3(b, n, timedOut, extra);
  if (c == 0x1B && extra == 0) {
    // Esc before a sequence: the sequence with Alt (how many terminals send Alt).
    if (n < 3) return timedOut ? keyOf(27, 1) : needMore();
    if (b[2] == '[' || b[2] == 'O') {
      Parsed inner = parseEscape(b + 1, n - 1, timedOut, altBit, d);
      if (inner.step != Step::needMore) ++inner.length;
      return inner;
    }
    return keyOf(27, 1);  // two Escs, or an Esc before an Alt key
  }
  if (c == ']' || c == '^' || c == '_') return {Step::controlString, 2, {}};  // OSC, PM, APC
  if (c >= 0x20 && c < 0x7F) {
    uint8_t scan = altScan(c);
    return scan != 0 ? extendedOf(scan, 2) : swallow(2);  // Alt with a key that has no PC code: nothing
  }
  return keyOf(27, 1);  // Esc, then a control key or a character of its own
}

Parsed parseUtf8(const uint8_t* b, int n, bool timedOut) {
  const uint8_t lead = b[0];
  int need;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    cp = lead & 0x07;
  } else {
    return swallow(1);  // a stray continuation byte or one that never leads
  }
  for (int i = 1; i < need; ++i) {
    if (i >= n) return unfinished(n, timedOut);
    const uint8_t c = b[i];
    if ((c & 0xC0) != 0x80) return swallow(i);  // the byte that broke it starts afresh
    if (i == 1) {
      // Overlong forms, surrogates and code points beyond U+10FFFF.
      if ((lead == 0xE0 && c < 0xA0) || (lead == 0xED && c >= 0xA0) || (lead == 0xF0 && c < 0x90) ||
          (lead == 0xF4 && c >= 0x90))
        return swallow(1);
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  int code = unicodeToCp437(cp);
  return code < 0 ? swallow(need) : keyOf(static_cast<uint8_t>(code), need);
}

Parsed parseOne(KeyDecoder& d, bool timedOut) {
  const uint8_t* b = d.bytes;
  const uint8_t c = b[0];
  if (c == 0x1B) return parseEscape(b, d.length, timedOut, 0, d);
  if (c >= 0x80) return parseUtf8(b, d.length, timedOut);
  if (c == 0x7F || c == 0x08) return keyOf(8, 1);  // Backspace, whichever the terminal sends
  if (c == 0) return swallow(1);                   // Ctrl-Space: code 0 would read as an extended key
  return keyOf(c, 1);
}

void drop(KeyDecoder& d, int count) {
  count = std::min(count, d.length);
  std::memmove(d.bytes, d.bytes + count, static_cast<size_t>(d.length - count));
  d.length -= count;
}

// Throws away the held part of a control string or an overlong sequence;
// true when its end was found.
bool skipHeld(KeyDecoder& d) {
  int i = 0;
  bool ended = false;
  if (d.skipping == KeyDecoder::Skipping::controlString) {
    for (; i < d.length; ++i) {
      const uint8_t c = d.bytes[i];
      if (c == 0x07) {
        ++i;
        ended = true;
        break;
      }
      if (c == 0x1B) {
        if (i + 1 >= d.length) break;  // ESC \ may be on its way
        if (d.bytes[i + 1] == '\\') i += 2;
        ended = true;  // any other ESC cuts the string off and starts afresh
        break;
      }
    }
  } else {
    for (; i < d.length; ++i) {
      const uint8_t c = d.bytes[i];
      if (c >= 0x40 && c <= 0x7E) {
        ++i;
        ended = true;
        break;
      }
      if (c < 0x20 || c >= 0x7F) {
        ended = true;
        break;
      }
    }
  }
  drop(d, i);
  return ended;
}

}  // namespace

int feedDecoder(KeyDecoder& d, const uint8_t* bytes, int count) {
  int n = std::min(count, decoderSpace(d));
  if (n <= 0) return 0;
  std::memcpy(d.bytes + d.length, bytes, static_cast<size_t>(n));
  d.length += n;
  return n;
}

void clearDecoder(KeyDecoder& d) {
  d.length = 0;
  d.skipping = KeyDecoder::Skipping::nothing;
}

Decoded decodeKey(KeyDecoder& d, bool timedOut, Key& key) {
  for (;;) {
    if (d.skipping != KeyDecoder::Skipping::nothing) {
      // A string that stops arriving has ended too: an Alt-] typed by hand
      // must not swallow the keys after it.
      if (skipHeld(d) || timedOut)
        d.skipping = KeyDecoder::Skipping::nothing;
      else
        return Decoded::needMore;
    }
    if (d.length == 0) return Decoded::empty;
    Parsed p = parseOne(d, timedOut);
    switch (p.step) {
      case Step::needMore:
        if (d.length < KeyDecoder::capacity) return Decoded::needMore;
        drop(d, d.length);  // cannot happen with the lengths above; never stall on it
        continue;
      case Step::key:
        drop(d, p.length);
        key = p.key;
        return Decoded::key;
      case Step::swallow:
        drop(d, std::max(p.length, 1));
        continue;
      case Step::controlString:
        drop(d, p.length);
        d.skipping = KeyDecoder::Skipping::controlString;
        continue;
      case Step::controlSequence:
        drop(d, p.length);
        d.skipping = KeyDecoder::Skipping::controlSequence;
        continue;
    }
  }
}

// --- Renderer: the screen on a terminal ------------------------------------------

namespace {

struct Glyphs {
  char bytes[256][4];
  uint8_t length[256];
};

const Glyphs& glyphs() {
  static const Glyphs table = [] {
    Glyphs g{};
    for (int b = 0; b < 256; ++b)
      g.length[b] = static_cast<uint8_t>(encodeUtf8(cp437ToUnicode(static_cast<uint8_t>(b)), g.bytes[b]));
    return g;
  }();
  return table;
}

void appendGlyph(std::string& out, uint8_t byte) {
  const Glyphs& g = glyphs();
  out.append(g.bytes[byte], g.length[byte]);
}

void appendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

// PC colour number to ANSI colour number: the PC has blue at bit 0, ANSI red.
constexpr int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb pcPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void appendRgb(std::string& out, const Rgb& c) {
  appendNumber(out, c.r);
  out += ';';
  appendNumber(out, c.g);
  out += ';';
  appendNumber(out, c.b);
}

// A full SGR from a reset, so that nothing the terminal had set lingers.
void appendSgr(std::string& out, uint16_t look, bool trueColour) {
  if (look == defaultColours) {
    out += "\x1b[0m";
    return;
  }
  const int fg = look & 0x0F, bg = (look >> 4) & 0x07;
  out += "\x1b[0;";
  if (trueColour) {
    out += "38;2;";
    appendRgb(out, pcPalette[fg]);
    out += ";48;2;";
    appendRgb(out, pcPalette[bg]);
  } else {
    appendNumber(out, fg < 8 ? 30 + ansiOf[fg] : 90 + ansiOf[fg - 8]);
    out += ';';
    appendNumber(out, 40 + ansiOf[bg]);
  }
  if (look & 0x80) out += ";5";
  out += 'm';
}

uint16_t lookOf(const Screen& s, const Cell& c) {
  return (!s.coloursChosen && c.attribute == startingAttribute) ? defaultColours : c.attribute;
}

// One frame being built: hides the cursor before the first change and keeps
// the view's idea of the terminal's cursor and SGR.
struct Painter {
  TerminalView& view;
  std::string& out;
  bool hidden = false;

  void hide() {
    if (hidden) return;
    out += "\x1b[?25l";
    hidden = true;
    view.cursorShown = false;
  }
  void setLook(uint16_t look) {
    if (view.look == look) return;
    appendSgr(out, look, view.trueColour);
    view.look = look;
  }
  void moveTo(int row, int column) {
    if (view.cursorRow == row && view.cursorColumn == column) return;
    out += "\x1b[";
    if (view.cursorRow == row && view.cursorColumn != 0) {
      appendNumber(out, column);
      out += 'G';
    } else {
      appendNumber(out, row);
      if (column != 1) {
        out += ';';
        appendNumber(out, column);
      }
      out += 'H';
    }
    view.cursorRow = row;
    view.cursorColumn = column;
  }
  void put(int row, int column, ShownCell cell) {
    hide();
    moveTo(row, column);
    setLook(cell.look);
    appendGlyph(out, cell.character);
    view.shown[row - 1][column - 1] = cell;
    // In the last column the terminal holds the cursor there with a wrap
    // pending: take its place as unknown.
    if (column < view.columns)
      view.cursorColumn = column + 1;
    else
      view.cursorRow = view.cursorColumn = 0;
  }
};

ShownCell blankIn(const TerminalView& view, uint16_t look) {
  return {' ', view.backColourErase ? look : defaultColours};
}

void fillRows(TerminalView& view, int firstRow, int count, ShownCell cell) {
  for (int r = firstRow; r < firstRow + count; ++r)
    for (ShownCell& c : view.shown[r - 1]) c = cell;
}

void clearTerminal(Painter& p, int rows, uint16_t look) {
  p.hide();
  p.setLook(look);
  p.out += "\x1b[H\x1b[2J";
  p.view.cursorRow = p.view.cursorColumn = 1;
  fillRows(p.view, 1, rows, blankIn(p.view, look));
}

// Lets the terminal move its rows by shift (up when positive) instead of
// resending them; shift is less than the rows shown.
void scrollTerminal(Painter& p, int rows, int shift, uint16_t look) {
  TerminalView& v = p.view;
  const size_t rowBytes = sizeof v.shown[0];
  p.hide();
  if (shift > 0) {
    const bool taller = v.rows > screenRows;
    if (taller) p.out += "\x1b[1;25r";  // keep the rows below the screen where they are
    v.cursorRow = v.cursorColumn = 0;
    p.moveTo(rows, 1);
    p.setLook(look);  // the new rows come in this background on most terminals
    p.out.append(static_cast<size_t>(shift), '\n');
    if (taller) {
      p.out += "\x1b[r";  // homes the cursor
      v.cursorRow = v.cursorColumn = 1;
    }
    std::memmove(&v.shown[0], &v.shown[shift], rowBytes * static_cast<size_t>(rows - shift));
    fillRows(v, rows - shift + 1, shift, blankIn(v, look));
  } else {
    shift = -shift;
    p.moveTo(1, 1);
    p.setLook(look);
    for (int i = 0; i < shift; ++i) p.out += "\x1bM";  // reverse index on the top row scrolls down
    std::memmove(&v.shown[shift], &v.shown[0], rowBytes * static_cast<size_t>(rows - shift));
    fillRows(v, 1, shift, blankIn(v, look));
  }
}

}  // namespace

void forgetView(TerminalView& view) {
  view.countersKnown = false;
  view.cursorRow = view.cursorColumn = 0;
  view.look = unknownLook;
  view.cursorShown = false;
  for (auto& row : view.shown)
    for (ShownCell& c : row) c = ShownCell{};
}

int windowTopFor(int terminalRows, int previousTop, int cursorRow) {
  if (terminalRows >= screenRows || terminalRows <= 0) return 1;
  int top = previousTop;
  if (cursorRow < top) top = cursorRow;
  if (cursorRow > top + terminalRows - 1) top = cursorRow - terminalRows + 1;
  return std::clamp(top, 1, screenRows - terminalRows + 1);
}

void renderScreen(const Screen& screen, TerminalView& view, std::string& out) {
  const int rows = std::min(view.rows, screenRows);
  const int columns = std::min(view.columns, screenColumns);
  if (rows <= 0 || columns <= 0) return;
  Painter p{view, out};

  const int top = windowTopFor(view.rows, view.windowTop, screen.cursorRow);
  const uint16_t bottomLook = lookOf(screen, cellAt(screen, columns, top + rows - 1));
  int shift = 0;
  bool clear = !view.countersKnown || screen.clearCount != view.clearCount;
  if (!clear) {
    shift = (top - view.windowTop) + static_cast<int>(screen.scrollCount - view.scrollCount);
    if (shift >= rows || -shift >= rows) clear = true;  // nothing on the terminal is of use
  }
  if (clear)
    clearTerminal(p, rows, bottomLook);
  else if (shift != 0)
    scrollTerminal(p, rows, shift, shift > 0 ? bottomLook : lookOf(screen, cellAt(screen, columns, top)));
  view.windowTop = top;

  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = cellAt(screen, c, top + r - 1);
      const ShownCell want{cell.character, lookOf(screen, cell)};
      const ShownCell& have = view.shown[r - 1][c - 1];
      if (have.character != want.character || have.look != want.look) p.put(r, c, want);
    }
  }

  if (view.countersKnown) {
    uint32_t bells = std::min<uint32_t>(screen.bellCount - view.bellCount, 5);
    out.append(bells, '\x07');
  }

  const int cursorRow = std::clamp(screen.cursorRow - top + 1, 1, rows);
  const int cursorColumn = std::min<int>(screen.cursorColumn, columns);
  if (!view.cursorShown || view.cursorRow != cursorRow || view.cursorColumn != cursorColumn) {
    p.moveTo(cursorRow, cursorColumn);
    if (!view.cursorShown) {
      out += "\x1b[?25h";
      view.cursorShown = true;
    }
  }

  view.countersKnown = true;
  view.scrollCount = screen.scrollCount;
  view.bellCount = screen.bellCount;
  view.clearCount = screen.clearCount;
}

// --- Renderer: plain lines -------------------------------------------------------

namespace {

bool blankCharacter(uint8_t c) { return c == ' ' || c == 0; }

int lastNonBlankRow(const Screen& s) {
  for (int r = screenRows; r >= 1; --r)
    for (int c = 1; c <= screenColumns; ++c)
      if (!blankCharacter(cellAt(s, c, r).character)) return r;
  return 0;
}

void appendRow(const Screen& s, int row, std::string& out) {
  int last = screenColumns;
  while (last > 0 && blankCharacter(cellAt(s, last, row).character)) --last;
  for (int c = 1; c <= last; ++c) appendGlyph(out, cellAt(s, c, row).character);
  out += '\n';
}

}  // namespace

void renderLeavingRows(const Screen& before, const Screen& after, std::string& out) {
  if (after.clearCount != before.clearCount) {
    for (int r = 1, last = lastNonBlankRow(before); r <= last; ++r) appendRow(before, r, out);
    return;
  }
  const uint32_t scrolled = after.scrollCount - before.scrollCount;
  for (int r = 1; r <= static_cast<int>(std::min<uint32_t>(scrolled, screenRows)); ++r) appendRow(before, r, out);
}

void renderRemainingRows(const Screen& s, std::string& out) {
  int last = lastNonBlankRow(s);
  if (s.cursorColumn > 1) last = std::max<int>(last, s.cursorRow);
  for (int r = 1; r <= last; ++r) appendRow(s, r, out);
}

// --- Signals and the one restore routine ---------------------------------------------

namespace {

// Shared with the signal handlers: only flags, descriptors and prepared bytes.
volatile sig_atomic_t breakNoted = 0;
volatile sig_atomic_t sizeChanged = 0;
volatile sig_atomic_t redrawNeeded = 0;
volatile sig_atomic_t rawActive = 0;  // the terminal is in our modes now
volatile sig_atomic_t owning = 0;     // between start and the final restore
volatile sig_atomic_t breakSeen = 0;  // never cleared: the program is on its way out
volatile sig_atomic_t away = 0;       // suspended or in the background: the terminal is the shell's
int terminalFd = -1;
int wakeReadFd = -1;
int wakeWriteFd = -1;
struct termios foundModes;
struct termios rawModes;

// What restores the terminal's look: cancel a sequence cut off mid-way,
// colours, scroll region (saving the cursor around it, as resetting the
// region homes it), the cursor shown, and the cursor at the screen's cursor
// once known. Two copies, so that a handler always finds a complete one.
constexpr char baseReset[] = "\x18\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[?25h";
char resetBytes[2][64];
volatile sig_atomic_t resetLength[2] = {0, 0};
volatile sig_atomic_t resetIndex = 0;

// write() until done; async-signal-safe. A terminal whose output is held
// (Scroll Lock) takes the rest once released: patient writes wait for that,
// as a frame lost half-way would leave the terminal showing something else
// than the renderer believes. The handlers' writes, and every write once
// the break key has been pressed, give up after a second.
void writeFully(int fd, const char* data, size_t length, bool patient) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd pfd = {fd, POLLOUT, 0};
      const int ready = poll(&pfd, 1, patient && !breakSeen ? -1 : 1000);
      if (ready == 0 || (ready < 0 && errno != EINTR)) return;
    } else {
      return;
    }
  }
}

void prepareReset(int terminalRow, int terminalColumn) {
  const int next = 1 - resetIndex;
  char* out = resetBytes[next];
  int n = sizeof baseReset - 1;
  std::memcpy(out, baseReset, static_cast<size_t>(n));
  if (terminalRow > 0 && terminalColumn > 0) {
    std::string cup = "\x1b[";
    appendNumber(cup, terminalRow);
    cup += ';';
    appendNumber(cup, terminalColumn);
    cup += 'H';
    std::memcpy(out + n, cup.data(), cup.size());
    n += static_cast<int>(cup.size());
  }
  resetLength[next] = n;
  resetIndex = next;
}

// Gives the terminal back its modes and look; async-signal-safe, and does
// nothing the second time.
void restoreTerminal() {
  if (!rawActive) return;
  rawActive = 0;
  const int i = resetIndex;
  writeFully(terminalFd, resetBytes[i], static_cast<size_t>(resetLength[i]), false);
  tcsetattr(terminalFd, TCSANOW, &foundModes);
}

void enterRawMode() {
  if (tcsetattr(terminalFd, TCSANOW, &rawModes) == 0) rawActive = 1;
}

void wake() {
  const int saved = errno;
  const char b = 0;
  if (write(wakeWriteFd, &b, 1) < 0) {
    // Full pipe: a wake is already waiting.
  }
  errno = saved;
}

void onBreak(int) {
  breakNoted = 1;
  breakSeen = 1;
  wake();
}

void onResize(int) {
  sizeChanged = 1;
  wake();
}

// Raw mode again after a stop, and everything repainted: what the terminal
// shows is not known any more.
void takeTerminalBack() {
  // Continued in the background, the terminal is not ours to change; the
  // next SIGCONT (at fg) comes back here.
  if (owning && tcgetpgrp(terminalFd) == getpgrp()) {
    enterRawMode();
    away = 0;
  }
  redrawNeeded = 1;
  wake();
}

void onSuspend(int) {
  const int saved = errno;
  restoreTerminal();
  away = 1;
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &standard, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);  // the process stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  struct sigaction ours = {};
  ours.sa_handler = onSuspend;
  ours.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &ours, nullptr);
  // In an orphaned process group (the program is its session's leader, or
  // runs under a shell without job control) the stop is discarded and no
  // SIGCONT comes: the program goes on and needs its modes all the same.
  takeTerminalBack();
  errno = saved;
}

void onContinue(int) {
  const int saved = errno;
  takeTerminalBack();
  errno = saved;
}

void onFatal(int signal) {
  restoreTerminal();
  raise(signal);  // the handler was reset to the default action
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool ignored(int signal) {
  struct sigaction now = {};
  return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void restoreAtExit() {
  owning = 0;
  restoreTerminal();
}

// Raw mode, flag by flag.
struct termios rawFrom(const struct termios& found) {
  struct termios t = found;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INLCR | IGNCR);  // bytes as they come
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter arrives as 13
  t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // keep the eighth bit: UTF-8
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);  // Ctrl-S and Ctrl-Q reach the program
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);   // every byte sent as is; we send CR LF ourselves
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;                                      // eight data bits
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);    // the program echoes what it accepts
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);           // each key at once, not lines
  t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);           // no Ctrl-V literal-next, no Ctrl-O discard
  t.c_lflag |= ISIG;                                     // Ctrl-C and Ctrl-Z as signals (below)
  t.c_lflag |= NOFLSH;  // Ctrl-C must not drop frames already written: what the terminal shows stays known
  t.c_cc[VINTR] = 3;    // Ctrl-C: the break key
  t.c_cc[VSUSP] = 26;   // Ctrl-Z: suspend
  t.c_cc[VQUIT] = _POSIX_VDISABLE;  // Ctrl-\ is a key
#ifdef VDSUSP
  t.c_cc[VDSUSP] = _POSIX_VDISABLE;  // Ctrl-Y is a key
#endif
#ifdef VLNEXT
  t.c_cc[VLNEXT] = _POSIX_VDISABLE;
#endif
#ifdef VSTATUS
  t.c_cc[VSTATUS] = _POSIX_VDISABLE;  // Ctrl-T is a key
#endif
#ifdef VDISCARD
  t.c_cc[VDISCARD] = _POSIX_VDISABLE;
#endif
  t.c_cc[VMIN] = 1;  // reads follow poll, so they never wait
  t.c_cc[VTIME] = 0;
  return t;
}

int64_t nowMilliseconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Our controlling terminal? /dev/tty's own device number is only an alias
// of it, so ask the terminal which session it belongs to.
bool isControllingTerminal(int fd) { return isatty(fd) && tcgetsid(fd) == getsid(0); }

// --- The terminal ------------------------------------------------------------------

class PosixTerminal final : public Terminal {
 public:
  ~PosixTerminal() override { restoreAtExit(); }

  void start(Screen& screen) override;
  void present(const Screen& screen) override;
  bool keyWaiting() override;
  void waitForKey() override;
  void setCtrlZSuspends(bool suspends) override;
  KeyRead readKey() override;
  bool takeBreak() override;
  void discardKeys() override;
  void sleep(uint16_t milliseconds) override;
  bool standardOutputIsConsole() override { return mode_ == Mode::plain || outputIsConsole_; }
  bool standardInputIsConsole() override { return mode_ == Mode::terminal && inputIsConsole_; }
  bool isConsole(int descriptor) override { return mode_ == Mode::terminal && isControllingTerminal(descriptor); }
  [[noreturn]] void endProcess(int code) override;

 private:
  enum class Mode : uint8_t { none, terminal, plain };

  void startTerminal(Screen& screen);
  void readSize();
  void askCursorPosition(Screen& screen);
  // Wake-ups from the handlers: a new size or a return from a suspend
  // repaints everything; repaint: do it now (while waiting for a key).
  void takeEvents(bool repaint);
  // Reads what has arrived (a byte at a time from a plain stream); false
  // when nothing could be read.
  bool readInput();
  Decoded decode(Key& key);
  bool inputReady(int timeout);
  // How long poll may wait before the bytes held in the decoder time out; -1
  // when none are held.
  int heldBytesTimeout() const;
  void queue(Key k);
  void write(const std::string& bytes);

  Mode mode_ = Mode::none;
  int inputFd_ = -1;
  int outputFd_ = -1;
  bool outputIsConsole_ = false;
  bool inputIsConsole_ = false;
  bool inputEnded_ = false;
  bool afterCarriageReturn_ = false;
  KeyDecoder decoder_;
  int64_t lastByteAt_ = 0;
  int64_t cursorReportDeadline_ = 0;
  // Keys decoded before they were asked for: typed ahead of the cursor
  // position report, or found by keyWaiting. As many as the terminal's
  // input buffer can hold, so that no type-ahead is lost.
  static constexpr int queueCapacity = 4096;
  Key queued_[queueCapacity];
  int queueHead_ = 0;
  int queuedCount_ = 0;
  // Bytes that arrived before raw mode and went through the found modes'
  // input processing, which may have turned the Enter key into a line feed.
  int cookedLeft_ = 0;
  TerminalView view_;
  Screen shown_;  // the screen as last presented
  std::string frame_;
};

void PosixTerminal::start(Screen& screen) {
  if (mode_ != Mode::none) return;
  shown_ = screen;
  int pipeFds[2];
  if (pipe(pipeFds) == 0) {
    for (int fd : pipeFds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wakeReadFd = pipeFds[0];
    wakeWriteFd = pipeFds[1];
  }
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && tcgetattr(fd, &foundModes) == 0) {
    terminalFd = fd;
    startTerminal(screen);
    return;
  }
  if (fd >= 0) close(fd);
  // No terminal: standard input is the keyboard, standard output the screen.
  mode_ = Mode::plain;
  inputFd_ = 0;
  outputFd_ = 1;
  install(SIGINT, onBreak, SA_RESTART);
}

void PosixTerminal::startTerminal(Screen& screen) {
  mode_ = Mode::terminal;
  inputFd_ = outputFd_ = terminalFd;
  // Our own open file description: non-blocking changes nobody else's.
  fcntl(terminalFd, F_SETFL, fcntl(terminalFd, F_GETFL) | O_NONBLOCK);
  outputIsConsole_ = isControllingTerminal(1);
  inputIsConsole_ = isControllingTerminal(0);
  rawModes = rawFrom(foundModes);
  readSize();
  const char* colourTerm = std::getenv("COLORTERM");
  view_.trueColour =
      colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
  // GNU screen erases in the default background unless told otherwise.
  view_.backColourErase = std::getenv("STY") == nullptr;
  forgetView(view_);
  prepareReset(0, 0);

  owning = 1;
  install(SIGINT, onBreak, SA_RESTART);
  install(SIGWINCH, onResize, SA_RESTART);
  install(SIGTSTP, onSuspend, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  // Every signal whose default action ends the process. One that the
  // caller ignores (nohup, a parent that takes EPIPE instead of SIGPIPE)
  // stays ignored; a crash cannot be ignored.
  for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF})
    if (!ignored(s)) install(s, onFatal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS})
    install(s, onFatal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  static char alternateStack[64 * 1024];  // a crash from a stack overflow still restores
  stack_t st = {};
  st.ss_sp = alternateStack;
  st.ss_size = sizeof alternateStack;
  sigaltstack(&st, nullptr);
  std::atexit(restoreAtExit);
  enterRawMode();
  // Keys typed before this point were taken in under the found modes.
  int typedAhead = 0;
  if ((foundModes.c_iflag & ICRNL) && ioctl(terminalFd, FIONREAD, &typedAhead) == 0) cookedLeft_ = typedAhead;
  askCursorPosition(screen);
}

void PosixTerminal::readSize() {
  struct winsize ws = {};
  if (ioctl(terminalFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    view_.rows = ws.ws_row;
    view_.columns = ws.ws_col;
  } else {
    view_.rows = screenRows;
    view_.columns = screenColumns;
  }
}

// Where the shell left the cursor, so that output before the first clear
// lands there. A terminal that does not answer costs a short wait; a late
// answer is still recognised (for a while) and not taken for a key. Keys
// typed meanwhile stay waiting.
void PosixTerminal::askCursorPosition(Screen& screen) {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return;
  decoder_.awaitingCursorReport = true;
  const int64_t asked = nowMilliseconds();
  cursorReportDeadline_ = asked + 2000;
  write("\x1b[6n");
  const int64_t waitUntil = asked + 200;
  for (;;) {
    Key k;
    while (decode(k) == Decoded::key) queue(k);
    if (!decoder_.awaitingCursorReport) break;
    const int64_t left = waitUntil - nowMilliseconds();
    if (left <= 0 || !inputReady(static_cast<int>(left)) || !readInput()) break;
  }
  const int row = decoder_.reportedRow, column = decoder_.reportedColumn;
  if (row >= 1 && row <= std::min(screenRows, view_.rows) && column >= 1 && column <= screenColumns) {
    screen.cursorRow = static_cast<uint8_t>(row);
    screen.cursorColumn = static_cast<uint8_t>(column);
  }
}

void PosixTerminal::write(const std::string& bytes) { writeFully(outputFd_, bytes.data(), bytes.size(), true); }

void PosixTerminal::takeEvents(bool repaint) {
  if (wakeReadFd >= 0) {
    char drain[64];
    while (read(wakeReadFd, drain, sizeof drain) > 0) {
    }
  }
  if (mode_ != Mode::terminal) return;
  bool again = false;
  if (sizeChanged) {
    sizeChanged = 0;
    readSize();
    again = true;
  }
  if (redrawNeeded) {
    redrawNeeded = 0;
    again = true;
  }
  if (!again) return;
  forgetView(view_);
  if (repaint) present(shown_);
}

void PosixTerminal::present(const Screen& screen) {
  frame_.clear();
  if (mode_ == Mode::plain) {
    renderLeavingRows(shown_, screen, frame_);
    shown_ = screen;
    write(frame_);
    return;
  }
  shown_ = screen;
  if (mode_ != Mode::terminal || away) return;  // repainted when the terminal is ours again
  takeEvents(false);
  renderScreen(screen, view_, frame_);
  if (!frame_.empty()) write(frame_);
  prepareReset(view_.cursorRow, view_.cursorColumn);
}

void PosixTerminal::queue(Key k) {
  if (queuedCount_ == queueCapacity) return;
  queued_[(queueHead_ + queuedCount_++) % queueCapacity] = k;
}

Decoded PosixTerminal::decode(Key& key) {
  if (decoder_.awaitingCursorReport && nowMilliseconds() > cursorReportDeadline_) decoder_.awaitingCursorReport = false;
  const bool timedOut = inputEnded_ || nowMilliseconds() - lastByteAt_ >= escapeTimeoutMilliseconds;
  return decodeKey(decoder_, timedOut, key);
}

bool PosixTerminal::inputReady(int timeout) {
  if (inputEnded_) return true;
  struct pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeReadFd, POLLIN, 0}};
  // Interrupted or woken by a handler: false, and the caller looks at the flags.
  return poll(fds, wakeReadFd >= 0 ? 2 : 1, timeout) > 0 && fds[0].revents != 0;
}

bool PosixTerminal::readInput() {
  if (inputEnded_) return false;
  uint8_t bytes[KeyDecoder::capacity];
  // From a plain stream one byte per read, so that nothing beyond a key is
  // taken from what a text file on the same stream may read next.
  const int room = mode_ == Mode::plain ? std::min(1, decoderSpace(decoder_)) : decoderSpace(decoder_);
  if (room <= 0) return false;
  ssize_t n = read(inputFd_, bytes, static_cast<size_t>(room));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    inputEnded_ = true;  // end of input, or a terminal that hung up
    return false;
  }
  lastByteAt_ = nowMilliseconds();
  if (mode_ == Mode::plain) {
    uint8_t b = bytes[0];
    const bool lineFeedAfterReturn = b == '\n' && afterCarriageReturn_;
    afterCarriageReturn_ = b == '\r';
    if (lineFeedAfterReturn) return true;
    if (b == '\n') b = '\r';  // a line end is Enter
    feedDecoder(decoder_, &b, 1);
    return true;
  }
  for (int i = 0; i < n && cookedLeft_ > 0; ++i, --cookedLeft_)
    if (bytes[i] == '\n') bytes[i] = '\r';  // the found modes' ICRNL made Enter a line feed
  feedDecoder(decoder_, bytes, static_cast<int>(n));
  return true;
}

// Looks without taking: a key that only ends a wait stays in the input for
// whoever reads it next (the shell, after the program ends). Only while a
// cursor position report may still come is input read, so that the report
// is not taken for a key.
bool PosixTerminal::keyWaiting() {
  if (breakNoted || queuedCount_ > 0) return true;
  if (mode_ == Mode::none) return false;
  takeEvents(true);
  for (;;) {
    Key k;
    if (decode(k) == Decoded::key) {
      queue(k);
      return true;
    }
    if (inputEnded_) return true;  // every key from now on is Enter
    if (!decoder_.awaitingCursorReport) return inputReady(0);
    if (!inputReady(0) || !readInput()) return inputEnded_;
  }
}

void PosixTerminal::setCtrlZSuspends(bool suspends) {
  if (mode_ != Mode::terminal) return;
  // rawModes is what the resume handler re-enters, so the choice survives a stop.
  rawModes.c_cc[VSUSP] = suspends ? 26 : _POSIX_VDISABLE;
  if (rawActive) enterRawMode();
}

void PosixTerminal::waitForKey() {
  if (mode_ == Mode::none) return;
  // poll wakes on input and on the handlers' self-pipe (break, resize, resume);
  // a partial sequence held back (a lone Esc) becomes a key at the Esc timeout.
  while (!keyWaiting()) inputReady(heldBytesTimeout());
}

int PosixTerminal::heldBytesTimeout() const {
  if (decoder_.length == 0 && decoder_.skipping == KeyDecoder::Skipping::nothing) return -1;
  return static_cast<int>(std::max<int64_t>(1, lastByteAt_ + escapeTimeoutMilliseconds - nowMilliseconds()));
}

KeyRead PosixTerminal::readKey() {
  auto deliver = [](Key k) -> KeyRead {
    if (k.code == 3 && k.scan == 0) {  // Ctrl-C as a byte: where no signal carries it
      breakSeen = 1;
      return {true, {}};
    }
    return {false, k};
  };
  for (;;) {
    if (breakNoted) {
      breakNoted = 0;
      return {true, {}};
    }
    if (queuedCount_ > 0) {
      Key k = queued_[queueHead_];
      queueHead_ = (queueHead_ + 1) % queueCapacity;
      --queuedCount_;
      return deliver(k);
    }
    if (mode_ == Mode::none) return {false, {13, 0}};
    takeEvents(true);
    Key k;
    const Decoded d = decode(k);
    if (d == Decoded::key) return deliver(k);
    if (inputEnded_) return {false, {13, 0}};
    if (inputReady(d == Decoded::needMore ? heldBytesTimeout() : -1)) readInput();
  }
}

bool PosixTerminal::takeBreak() {
  if (!breakNoted) return false;
  breakNoted = 0;
  return true;
}

void PosixTerminal::discardKeys() {
  if (mode_ == Mode::terminal) tcflush(terminalFd, TCIFLUSH);
  clearDecoder(decoder_);
  queuedCount_ = 0;
  cookedLeft_ = 0;
}

void PosixTerminal::sleep(uint16_t milliseconds) {
  struct timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    ++until.tv_sec;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void PosixTerminal::endProcess(int code) {
  if (mode_ == Mode::plain) {
    frame_.clear();
    renderRemainingRows(shown_, frame_);
    write(frame_);
  }
  restoreAtExit();
  std::exit(code);
}

}  // namespace

Terminal& processTerminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace console
