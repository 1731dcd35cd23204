// A text from outside (an argument, a file name) as a message shows it: the
// bytes that a terminal would act on instead of showing escaped, so that a
// message never moves the cursor, changes a colour or sets a mode.
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

struct ShownText {
  // Room for a name of 255 characters of three bytes each, or 250 escaped
  // bytes; what goes beyond is cut and ends in "...".
  static constexpr std::size_t capacity = 1023;

  char bytes[capacity + 1];  // ends with a 0 byte, for printf's %s
  std::size_t length = 0;

  const char* c_str() const { return bytes; }
  std::string_view view() const { return {bytes, length}; }
};

// UTF-8 as it is where it spells a printable character; every other byte (the
// C0 controls, DEL, a C1 control, a byte that is no part of a valid UTF-8
// sequence) as \xHH. A backslash stays as it is: Windows names are full of
// them.
ShownText shown(std::string_view utf8);

}  // namespace console
