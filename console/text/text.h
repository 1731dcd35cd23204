// Text: a byte string of at most 255 code page 437 characters, held in place
// (no heap), as typed or read. Longer input is cut at the capacity.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace console {

struct Text {
  static constexpr int capacity = 255;

  uint8_t length = 0;
  // Only the first length bytes count; the rest is left as it was, so that a
  // text is made without clearing 255 bytes (the text files make one a line).
  char bytes[capacity];

  Text() = default;
  Text(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose, texts are built from literals

  void assign(std::string_view s) {
    length = static_cast<uint8_t>(s.size() < capacity ? s.size() : capacity);
    std::memcpy(bytes, s.data(), length);
  }
  // Appends one byte; ignored when full.
  void append(char c) {
    if (length < capacity) bytes[length++] = c;
  }
  bool empty() const { return length == 0; }
  std::string_view view() const { return {bytes, length}; }
  operator std::string_view() const { return view(); }  // NOLINT
  char operator[](int i) const { return bytes[i]; }
};

inline bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
inline bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

}  // namespace console
