/*
 * Converts between single CP437 bytes and Unicode or UTF-8, treating all 256 byte values as
 * drawable glyphs. Two constant tables and the ASCII range give each byte its code point, which
 * the encoder turns into UTF-8. A table of those encodings, built on first use, serves the
 * per-glyph calls and the UTF-8 decoder. The way back is narrower: it yields only bytes 32 to 255.
 */
#include "console/text/cp437.h"

#include <cstddef>
#include <cstring>

namespace console {
namespace {

// clang-format off
constexpr char16_t controlGlyphs[32] = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
// clang-format on

// 127..255, and the terminating zero of the literal.
constexpr char16_t upperGlyphs[130] =
    u"\u2302"  // 127
    u"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5"
    u"\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192"
    u"\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB"
    u"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"
    u"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567"
    u"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580"
    u"\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229"
    u"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";

}  // namespace

// Bytes below 32 come out as pictures, not controls: 10 gives U+25D9, no line feed, and 0 gives a
// space.
char32_t cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return controlGlyphs[byte];
  if (byte < 127) return byte;
  return upperGlyphs[byte - 127];
}

int unicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<int>(cp);
  // Controls and U+007F have no byte here; 127 is reached only through its glyph, U+2302.
  if (cp < 128) return -1;
  for (int b = 127; b < 256; ++b)
    if (upperGlyphs[b - 127] == cp) return b;
  // Look-alikes a keyboard may send for the same glyph.
  if (cp == U'\u03B2') return 0xE1;  // beta for sharp s
  if (cp == U'\u03BC') return 0xE6;  // mu for micro sign
  return -1;
}

// Writes one to four bytes without a terminator, so out needs room for four. Surrogates and values
// above U+10FFFF are not rejected. U+2588 takes the three-byte branch: E2 96 88.
int encodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

int cp437ToUtf8(std::string_view text, char* out, int capacity) {
  int n = 0;
  char piece[4];
  for (char c : text) {
    int len = encodeUtf8(cp437ToUnicode(static_cast<uint8_t>(c)), piece);
    // Checked before copying, so a glyph is never split; on -1 the earlier glyphs remain in out.
    if (n + len > capacity) return -1;
    for (int i = 0; i < len; ++i) out[n++] = piece[i];
  }
  return n;
}

namespace {

struct Glyphs {
  char bytes[256][4];
  uint8_t length[256];
};

const Glyphs& glyphs() {
  static const Glyphs table = [] {
    // Zeroed first, so bytes past a glyph's length are 0; no glyph here needs more than three.
    Glyphs g{};
    for (int b = 0; b < 256; ++b)
      g.length[b] = static_cast<uint8_t>(encodeUtf8(cp437ToUnicode(static_cast<uint8_t>(b)), g.bytes[b]));
    return g;
  }();
  return table;
}

}  // namespace

void appendGlyph(std::string& out, uint8_t byte) {
  const Glyphs& g = glyphs();
  out.append(g.bytes[byte], g.length[byte]);
}

// Accepts exact glyph encodings only, without the look-alikes of unicodeToCp437. A line feed, a
// glyph of bytes 1 to 31 or a truncated sequence gives -1, with out perhaps partly filled. The
// search starts at 32 because byte 0 also encodes as a space.
int utf8ToCp437(std::string_view utf8, char* out, int capacity) {
  const Glyphs& g = glyphs();
  int n = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    // UTF-8 is prefix-free and the glyphs of 32..255 are distinct: at most one matches.
    int byte = 32;
    while (byte < 256 && utf8.substr(at, g.length[byte]) != std::string_view(g.bytes[byte], g.length[byte])) ++byte;
    // Tested only while input remains, so text that exactly fills out succeeds.
    if (byte == 256 || n == capacity) return -1;
    out[n++] = static_cast<char>(byte);
    at += g.length[byte];
  }
  return n;
}

int glyphUtf8(uint8_t byte, char* out) {
  const Glyphs& g = glyphs();
  // Copies four bytes whatever the length, so out must hold four even for ASCII.
  std::memcpy(out, g.bytes[byte], 4);
  return g.length[byte];
}

}  // namespace console
