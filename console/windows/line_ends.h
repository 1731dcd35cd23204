// Text lines as Windows readers take them: a line feed ends its line as CR
// LF, as the C library's text mode writes them, for the bytes that go to a
// standard stream around that library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

// Hands the bytes to write in order, in pieces, with a carriage return put
// before every line feed that has none before it in bytes (so that lines
// already ending with CR LF stay as they are); returns 0, or the first
// nonzero result of write, after which nothing more is written.
template <class Write>
uint16_t writeWithCrLf(std::string_view bytes, Write&& write) {
  char piece[4096];
  std::size_t filled = 0;
  char previous = 0;
  for (const char b : bytes) {
    if (b == '\n' && previous != '\r') piece[filled++] = '\r';
    piece[filled++] = b;
    previous = b;
    if (filled >= sizeof piece - 1) {
      if (const uint16_t error = write(std::string_view(piece, filled))) return error;
      filled = 0;
    }
  }
  return filled == 0 ? 0 : write(std::string_view(piece, filled));
}

}  // namespace console
