#include "console/text/formatted_write.h"

#include "console/numbers/number_text.h"

namespace console {

namespace {

void writeRightAligned(TextSink& sink, std::string_view text, int16_t width, const void* caller) {
  const int length = static_cast<int>(text.size());
  sink.write(width > length ? width - length : 0, text, caller);
}

}  // namespace

// Each takes its own caller: the failure report names the place in the tool.

void writeText(TextSink& sink, std::string_view text, int16_t width) {
  writeRightAligned(sink, text, width, __builtin_return_address(0));
}

void writeChar(TextSink& sink, char character, int16_t width) {
  sink.write(width > 1 ? width - 1 : 0, {&character, 1}, __builtin_return_address(0));
}

void writeInteger(TextSink& sink, int32_t value, int16_t width) {
  char digits[maxIntegerText];
  const int n = formatInteger(value, digits);
  writeRightAligned(sink, {digits, static_cast<size_t>(n)}, width, __builtin_return_address(0));
}

void writeReal(TextSink& sink, Extended value, int16_t width, int16_t decimals) {
  char digits[maxRealText];
  const int n = formatReal(value, decimals, digits);
  writeRightAligned(sink, {digits, static_cast<size_t>(n)}, width, __builtin_return_address(0));
}

void writeLineEnd(TextSink& sink) { sink.write(0, "\r\n", __builtin_return_address(0)); }

}  // namespace console
