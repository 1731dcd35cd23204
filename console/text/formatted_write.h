// The formatted write operations: texts, characters, integers and reals
// right-aligned in a width and never cut, and line ends, to any TextSink.
// Each call is one write operation of the sink.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/numbers/extended.h"
#include "console/text/text_sink.h"

namespace console {

void writeText(TextSink& sink, std::string_view text, int16_t width = 0);
void writeChar(TextSink& sink, char character, int16_t width = 0);
void writeInteger(TextSink& sink, int32_t value, int16_t width = 0);
void writeReal(TextSink& sink, Extended value, int16_t width, int16_t decimals);
void writeLineEnd(TextSink& sink);

}  // namespace console
