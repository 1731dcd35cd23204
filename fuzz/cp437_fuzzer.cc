// Code page 437 against Unicode both ways: any text to UTF-8 (checked with a
// strict decoder, and typed back through the key decoder), and any code
// point to its byte and back.
//
// Input: the text; its bytes taken three at a time are also code points.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/key_decoder.h"
#include "console/screen/screen_renderer.h"
#include "console/text/cp437.h"
#include "fuzz/check.h"

using console::cp437ToUnicode;
using console::unicodeToCp437;

namespace {

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Strict UTF-8 (shortest forms, no surrogates, nothing beyond U+10FFFF):
// false at the first malformed sequence.
bool decodeUtf8(std::string_view s, std::vector<char32_t>& out) {
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<uint8_t>(s[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + static_cast<size_t>(length) > s.size()) return false;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || isSurrogate(cp)) return false;
    out.push_back(cp);
    i += static_cast<size_t>(length);
  }
  return true;
}

// The keys that typing these bytes gives, the input ending after them.
std::vector<console::Key> typed(std::string_view bytes) {
  console::KeyDecoder decoder;
  std::vector<console::Key> keys;
  console::Key key;
  auto take = [&](bool timedOut) {
    while (decodeKey(decoder, timedOut, key) == console::Decoded::key) keys.push_back(key);
  };
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  for (int left = static_cast<int>(bytes.size()); left > 0;) {
    const int taken = feedDecoder(decoder, b, left);
    b += taken;
    left -= taken;
    take(false);
  }
  take(true);
  return keys;
}

// UTF-8 into a buffer of exactly capacity bytes, so that a write beyond it
// is caught.
int toUtf8(std::string_view text, int capacity, std::string& out) {
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(capacity > 0 ? capacity : 1)]);
  const int length = console::cp437ToUtf8(text, buffer.get(), capacity);
  if (length > 0) out.assign(buffer.get(), static_cast<size_t>(length));
  return length;
}

void checkText(std::string_view text) {
  const int n = static_cast<int>(text.size());
  std::string utf8;
  const int length = toUtf8(text, 3 * n, utf8);
  FUZZ_CHECK(length >= n && length <= 3 * n);
  std::string exact;
  FUZZ_CHECK(toUtf8(text, length, exact) == length && exact == utf8);
  if (length > 0) FUZZ_CHECK(toUtf8(text, length - 1, exact) == -1);

  std::vector<char32_t> glyphs;
  FUZZ_CHECK(decodeUtf8(utf8, glyphs));
  FUZZ_CHECK(glyphs.size() == text.size());
  std::string printable;  // the bytes a keyboard can type
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    FUZZ_CHECK(glyphs[i] == cp437ToUnicode(byte));
    // A control byte's glyph types nothing; byte 0 shows as a blank.
    const int back = unicodeToCp437(glyphs[i]);
    FUZZ_CHECK(back == (byte >= 32 ? byte : byte == 0 ? 32 : -1));
    if (byte >= 32) printable += text[i];
  }

  std::string sent;
  toUtf8(printable, 3 * static_cast<int>(printable.size()), sent);
  const std::vector<console::Key> keys = typed(sent);
  FUZZ_CHECK(keys.size() == printable.size());
  for (size_t i = 0; i < keys.size(); ++i)
    FUZZ_CHECK(keys[i].code == static_cast<uint8_t>(printable[i]) && keys[i].scan == 0);
}

void checkCodePoint(char32_t cp) {
  char utf8[4];
  const int length = console::encodeUtf8(cp, utf8);
  FUZZ_CHECK(length >= 1 && length <= 4);
  if (isSurrogate(cp)) return;  // never a glyph, never typed as such
  std::vector<char32_t> decoded;
  FUZZ_CHECK(decodeUtf8({utf8, static_cast<size_t>(length)}, decoded) && decoded.size() == 1 && decoded[0] == cp);

  const int byte = unicodeToCp437(cp);
  if (byte >= 0) {
    FUZZ_CHECK(byte >= 32 && byte <= 255);
    // Look-alikes that keyboards send: beta for sharp s, mu for micro.
    FUZZ_CHECK(cp437ToUnicode(static_cast<uint8_t>(byte)) == cp || (cp == U'\u03B2' && byte == 0xE1) ||
               (cp == U'\u03BC' && byte == 0xE6));
  }
  if (cp >= 32 && cp < 127) FUZZ_CHECK(byte == static_cast<int>(cp));
  if (cp < 0x80) return;  // control keys and Esc sequences are the key decoder's own
  const std::vector<console::Key> keys = typed({utf8, static_cast<size_t>(length)});
  if (byte < 0) {
    FUZZ_CHECK(keys.empty());
  } else {
    FUZZ_CHECK(keys.size() == 1 && keys[0].code == byte && keys[0].scan == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkText(text);
  for (size_t i = 0; i + 3 <= size; i += 3)
    checkCodePoint(static_cast<char32_t>((data[i] | data[i + 1] << 8 | data[i + 2] << 16) % 0x110000));
  return 0;
}
