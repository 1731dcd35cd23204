// The bytes of the text files' line rule: a line ends at a carriage return,
// a line feed right after it belongs to that line end, and Ctrl-Z ends the
// text. Bytes of files, not keys, though the keyboard sends the same codes.
#pragma once

namespace console::line_bytes {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char ctrlZ = 0x1A;

}  // namespace console::line_bytes
