/*
 * Hands each value to the sink in a single write, as a count of leading blanks plus the unpadded
 * text; numbers are first formatted into a local buffer.
 */
#include "console/text/formatted_write.h"

#include "console/base/return_address.h"
#include "console/numbers/number_text.h"

namespace console {

namespace {

// The caller is passed in because a return address taken here could point into the writers below.
void writeRightAligned(TextSink& sink, std::string_view text, int16_t width, const void* caller) {
  const int length = static_cast<int>(text.size());
  // Width 8 with "abc" gives 5 blanks; a width of 3 or less, even negative, gives 0.
  sink.write(width > length ? width - length : 0, text, caller);
}

}  // namespace

// Each takes its own caller: the failure report names the place in the tool.

void writeText(TextSink& sink, std::string_view text, int16_t width) {
  writeRightAligned(sink, text, width, CONSOLE_RETURN_ADDRESS());
}

void writeChar(TextSink& sink, char character, int16_t width) {
  // Width 5 gives 4 blanks.
  sink.write(width > 1 ? width - 1 : 0, {&character, 1}, CONSOLE_RETURN_ADDRESS());
}

void writeInteger(TextSink& sink, int32_t value, int16_t width) {
  char digits[maxIntegerText];
  const int n = formatInteger(value, digits);
  writeRightAligned(sink, {digits, static_cast<size_t>(n)}, width, CONSOLE_RETURN_ADDRESS());
}

void writeReal(TextSink& sink, Extended value, int16_t width, int16_t decimals) {
  char digits[maxRealText];
  const int n = formatReal(value, decimals, digits);
  writeRightAligned(sink, {digits, static_cast<size_t>(n)}, width, CONSOLE_RETURN_ADDRESS());
}

void writeLineEnd(TextSink& sink) { sink.write(0, "\r\n", CONSOLE_RETURN_ADDRESS()); }

}  // namespace console
