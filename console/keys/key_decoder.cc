#include "console/keys/key_decoder.h"

#include <algorithm>
#include <cstring>

#include "console/text/cp437.h"

namespace console {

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

// clang-format off
enum NamedKey : uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  up, down, left, right, home, end, pageUp, pageDown, insert, del,
  namedKeyCount
};
// clang-format on

using keys::Scans;

// In the order of NamedKey.
// clang-format off
constexpr Scans scanTable[namedKeyCount] = {
    keys::scan::f1,     keys::scan::f2,       keys::scan::f3,     keys::scan::f4,    keys::scan::f5,
    keys::scan::f6,     keys::scan::f7,       keys::scan::f8,     keys::scan::f9,    keys::scan::f10,
    keys::scan::f11,    keys::scan::f12,      keys::scan::up,     keys::scan::down,  keys::scan::left,
    keys::scan::right,  keys::scan::home,     keys::scan::end,    keys::scan::pageUp, keys::scan::pageDown,
    keys::scan::insert, keys::scan::del,
};
// clang-format on

// Alt wins over Ctrl over Shift, as the PC has no code for the combinations.
Parsed namedKey(NamedKey k, int modifiers, int length) {
  const Scans& s = scanTable[k];
  uint8_t scan = (modifiers & altBit)     ? s.alt
                 : (modifiers & ctrlBit)  ? s.ctrl
                 : (modifiers & shiftBit) ? s.shift
                                          : s.plain;
  return extendedOf(scan, length);
}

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
    case 'A':
    case 'a': key = up; return true;
    case 'B':
    case 'b': key = down; return true;
    case 'C':
    case 'c': key = right; return true;
    case 'D':
    case 'd': key = left; return true;
    case 'H': key = home; return true;
    case 'F': key = end; return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': key = static_cast<NamedKey>(f1 + (final - 'P')); return true;
    default: return false;
  }
}

// The cursor position report ESC [ row ; column R, its R at b[end]: the
// position only when both are plain numbers from 1, else none (0).
Parsed takeCursorReport(const uint8_t* b, int end, KeyDecoder& d) {
  int field[2] = {0, 0}, fields = 1;
  bool wellFormed = true;
  for (int i = 2; i < end && wellFormed; ++i) {
    if (b[i] == ';' && fields < 2 && field[0] > 0) {
      ++fields;
    } else if (b[i] >= '0' && b[i] <= '9') {
      field[fields - 1] = std::min(field[fields - 1] * 10 + (b[i] - '0'), 9999);
    } else {
      wellFormed = false;
    }
  }
  wellFormed = wellFormed && fields == 2 && field[1] > 0;
  d.awaitingCursorReport = false;
  d.reportedRow = wellFormed ? field[0] : 0;
  d.reportedColumn = wellFormed ? field[1] : 0;
  return swallow(end + 1);
}

// ESC [ ... : xterm, VTE, tmux/screen, rxvt and the Linux console.
Parsed parseCsi(const uint8_t* b, int n, bool timedOut, int extra, KeyDecoder& d) {
  if (n < 3) return timedOut ? extendedOf(keys::scan::alt('['), 2) : needMore();  // Alt-[ alone
  if (b[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (n < 4) return unfinished(n, timedOut);
    uint8_t f = b[3];
    if (f >= 'A' && f <= 'E') return namedKey(static_cast<NamedKey>(f1 + (f - 'A')), extra, 4);
    return (f >= 0x20 && f < 0x7F) ? swallow(4) : swallow(3);
  }
  if (d.awaitingCursorReport) {
    // The answer owed, taken whole whatever it holds before its R.
    int end = 2;
    while (end < n && end < longestSequence && b[end] >= 0x20 && b[end] <= 0x3F) ++end;
    if (end == n) return unfinished(n, timedOut);
    if (b[end] == 'R') return takeCursorReport(b, end, d);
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
    case 'Z': return extendedOf(keys::scan::shiftTab, length);
    case '~':
    case '$':
    case '^':
    case '@': break;
    default: return swallow(length);
  }

  // ESC [ n ~ (xterm, VT220, tmux, the Linux console) and rxvt's ESC [ n $ / ^ / @.
  struct Tilde {
    uint8_t number;
    NamedKey key;
    bool shifted;  // the Linux console and rxvt send Shift-F3..F10 as key numbers of their own
  };
  // clang-format off
  static constexpr Tilde tildeKeys[] = {
      {1, home, false},  {2, insert, false}, {3, del, false},   {4, end, false},  {5, pageUp, false},
      {6, pageDown, false}, {7, home, false}, {8, end, false},  {11, f1, false},  {12, f2, false},
      {13, f3, false},   {14, f4, false},    {15, f5, false},   {17, f6, false},  {18, f7, false},
      {19, f8, false},   {20, f9, false},    {21, f10, false},  {23, f11, false}, {24, f12, false},
      {25, f3, true},    {26, f4, true},     {28, f5, true},    {29, f6, true},   {31, f7, true},
      {32, f8, true},    {33, f9, true},     {34, f10, true},
  };
  // clang-format on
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
  if (n < 3) return timedOut ? extendedOf(keys::scan::alt('O'), 2) : needMore();  // Alt-O alone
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
    case 'M': return keyOf(keys::enter, length);
    case 'X': return keyOf('=', length);
    default: break;
  }
  if (final >= 'j' && final <= 'o') return keyOf(static_cast<uint8_t>("*+,-./"[final - 'j']), length);
  if (final >= 'p' && final <= 'y') return keyOf(static_cast<uint8_t>('0' + (final - 'p')), length);
  return swallow(length);
}

Parsed parseEscape(const uint8_t* b, int n, bool timedOut, int extra, KeyDecoder& d) {
  if (n < 2) return timedOut ? keyOf(keys::esc, 1) : needMore();
  const uint8_t c = b[1];
  if (c == '[') return parseCsi(b, n, timedOut, extra, d);
  if (c == 'O') return parseSs3(b, n, timedOut, extra);
  if (c == keys::esc && extra == 0) {
    // Esc before a sequence: the sequence with Alt (how many terminals send Alt).
    if (n < 3) return timedOut ? keyOf(keys::esc, 1) : needMore();
    if (b[2] == '[' || b[2] == 'O') {
      Parsed inner = parseEscape(b + 1, n - 1, timedOut, altBit, d);
      if (inner.step != Step::needMore) ++inner.length;
      return inner;
    }
    return keyOf(keys::esc, 1);  // two Escs, or an Esc before an Alt key
  }
  if (c == ']' || c == '^' || c == '_') return {Step::controlString, 2, {}};  // OSC, PM, APC
  // Alt with the keys that send a control code, as the enhanced keyboard
  // gives them codes of their own.
  if (c == keys::enter) return extendedOf(keys::scan::altEnter, 2);
  if (c == 0x7F || c == keys::backspace) return extendedOf(keys::scan::altBackspace, 2);
  if (c == keys::tab) return extendedOf(keys::scan::altTab, 2);
  if (c >= 0x20 && c < 0x7F) {
    uint8_t scan = keys::scan::alt(c);
    return scan != 0 ? extendedOf(scan, 2) : swallow(2);  // Alt with a key that has no PC code: nothing
  }
  return keyOf(keys::esc, 1);  // Esc, then a control key or a character of its own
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
  if (c == keys::esc) return parseEscape(b, d.length, timedOut, 0, d);
  if (c >= 0x80) return parseUtf8(b, d.length, timedOut);
  if (c == 0x7F || c == keys::backspace) return keyOf(keys::backspace, 1);  // Backspace, whichever the terminal sends
  if (c == 0) return extendedOf(keys::scan::nul, 1);                        // Ctrl-Space sends the NUL character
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
      if (c == keys::esc) {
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
      case Step::swallow: drop(d, std::max(p.length, 1)); continue;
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

}  // namespace console
