/*
 * Walks the text from the front: where a printable UTF-8 character starts, its bytes are copied,
 * otherwise one byte is escaped and the walk resumes at the next. The result is built in a fixed
 * buffer, with room held back for the cut mark.
 */
#include "console/text/shown_text.h"

#include <cstdint>
#include <cstring>

namespace console {

namespace {

// The length of the valid UTF-8 sequence of a printable character at the
// start of s, or 0.
std::size_t printableLength(std::string_view s) {
  // Reads the first byte unchecked, so s must not be empty; the loop in shown sees to that.
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  std::size_t length;
  char32_t codePoint;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Six bits join per byte: E2 94 80 goes from 0x2 to 0x94 to 0x2500.
    codePoint = codePoint << 6 | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and what lies beyond Unicode are no
  // characters; U+0080 to U+009F are the C1 controls.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < least[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) return 0;
  if (codePoint <= 0x9F) return 0;
  return length;
}

}  // namespace

ShownText shown(std::string_view utf8) {
  ShownText out;
  constexpr std::string_view cut = "...";
  constexpr std::size_t escapeLength = 4;
  const std::size_t room = ShownText::capacity - cut.size();
  while (!utf8.empty()) {
    const std::size_t length = printableLength(utf8);
    const std::size_t needed = length != 0 ? length : escapeLength;
    // Whole characters and escapes only, so a cut never splits one. Room is 1020: 255 escapes fill
    // it exactly, a 256th brings the dots, 1023 bytes in all, and the last array byte is left for
    // the 0.
    if (out.length + needed > room) {
      std::memcpy(out.bytes + out.length, cut.data(), cut.size());
      out.length += cut.size();
      break;
    }
    if (length != 0) {
      std::memcpy(out.bytes + out.length, utf8.data(), length);
      out.length += length;
      utf8.remove_prefix(length);
      continue;
    }
    static constexpr char digits[] = "0123456789abcdef";
    const auto byte = static_cast<uint8_t>(utf8[0]);
    const char escape[escapeLength] = {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
    std::memcpy(out.bytes + out.length, escape, escapeLength);
    out.length += escapeLength;
    // Just one byte goes, even from a longer bad sequence: C2 9B fails as a C1 control, then 9B
    // fails alone, giving \xc2\x9b.
    utf8.remove_prefix(1);
  }
  out.bytes[out.length] = 0;
  return out;
}

}  // namespace console
