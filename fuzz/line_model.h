// The line rule of the text files on bytes held whole, written from the
// rule itself: the oracle of the line reader and the listing scanner. Left
// out of the coverage that guides the fuzzer, where it would only slow the
// long lines down.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#define LINE_MODEL_UNTRACED __attribute__((no_sanitize("coverage")))

struct LineModel {
  std::string_view bytes;
  size_t next = 0;

  // No byte left, or a Ctrl-Z next (which is never consumed).
  LINE_MODEL_UNTRACED bool atEnd() const { return next >= bytes.size() || bytes[next] == 26; }

  // Up to maxLength bytes before the next carriage return or Ctrl-Z; then
  // the rest of the line, its carriage return and one line feed after it.
  LINE_MODEL_UNTRACED std::string readLine(size_t maxLength) {
    std::string line;
    while (line.size() < maxLength && lineGoesOn()) line += bytes[next++];
    while (lineGoesOn()) ++next;
    if (next < bytes.size() && bytes[next] == '\r') {
      ++next;
      if (next < bytes.size() && bytes[next] == '\n') ++next;
    }
    return line;
  }

 private:
  LINE_MODEL_UNTRACED bool lineGoesOn() const { return !atEnd() && bytes[next] != '\r'; }
};
