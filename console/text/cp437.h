// Code page 437, the character set of both tools, against Unicode: the glyph
// of every byte for the screen, and the byte of a typed character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The glyph of a byte (all 256, the control bytes' glyphs included; byte 0 a blank).
char32_t cp437ToUnicode(uint8_t byte);

// The byte of a typed character: 32..126 as themselves, the glyphs of 127..255;
// -1 when the character has none (the glyphs of control bytes included, so
// that typing one never acts as a control key).
int unicodeToCp437(char32_t cp);

// UTF-8 of a code point into out (at least 4 bytes); returns its length.
int encodeUtf8(char32_t cp, char* out);

// Appends the UTF-8 of a byte's glyph (from a table built once).
void appendGlyph(std::string& out, uint8_t byte);
// The same into out, which has room for 4 bytes; returns the length.
int glyphUtf8(uint8_t byte, char* out);

// UTF-8 of a code page 437 text into out; returns its length, or -1 when it
// does not fit in capacity. A text of n bytes needs at most 3 * n.
int cp437ToUtf8(std::string_view text, char* out, int capacity);

// The reverse for a name given in UTF-8 (a command line): the bytes 32..255
// whose glyphs spell it exactly, into out; returns their count, or -1 when a
// character has no such byte or they do not fit in capacity. Exact, so that
// the file layer's cp437ToUtf8 gives back the very name.
int utf8ToCp437(std::string_view utf8, char* out, int capacity);

}  // namespace console
