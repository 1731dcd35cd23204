// The inline halves of the text files' reads (text_file.h): the usual
// answer where the buffer and its index hold it, the rest in text_file.cc.
#pragma once

#include <cstdint>

#include "console/base/invariant.h"

#include "console/lines/line_index.h"
#include "console/text/text.h"
#include "console/text_files/text_file.h"

namespace console {
namespace detail {

// The rest of atEnd: the checks, the line feed still to take, the next block.
bool atEndSlowly(InputTextFile& file);
// The rest of readLine, the line rule's rare cases in one place: the
// checks, a line feed left pending at the buffer's end, a line that goes on
// in the next block or ends at a Ctrl-Z or at the file's end.
void readLineSlowly(InputTextFile& file, uint8_t maxLength, Text& line);
// takeLine's read past the lines that the index lists, once a block: the
// next line, its bytes in spare; no bytes (nullptr) at the end of the text.
// Returned, not stored, so that the caller's line stays in registers.
LineSpan readOn(InputTextFile& file, uint8_t maxLength, Text& spare);

}  // namespace detail

inline bool atEnd(InputTextFile& file) {
  // Refreshed after every change of the state, the limit or the pending line feed.
  CONSOLE_INVARIANT(file.readable == (file.state == FileState::reading && !file.lineFeedPending ? file.limit : 0));
  if (file.position < file.readable) return false;
  return detail::atEndSlowly(file);
}

inline Text readLine(InputTextFile& file, uint8_t maxLength) {
  Text line;
  if (file.position <= file.index.lastEnd) {
    const int start = file.position;
    const int length = takeListedLine(file.index, file.buffer, file.position) - start;
    line.assign({file.buffer + start, static_cast<size_t>(length < maxLength ? length : maxLength)});
  } else {
    detail::readLineSlowly(file, maxLength, line);
  }
  return line;
}

inline LinesInPlace linesInPlace(InputTextFile& file, uint8_t maxLength) {
  return {file, maxLength, file.position, file.index.lastEnd};
}

inline LinesInPlace::~LinesInPlace() { file.position = position; }

inline bool listed(const LinesInPlace& lines) { return lines.position <= lines.lastEnd; }

inline bool takeLine(LinesInPlace& lines, Text& spare, LineSpan& line) {
  if (!listed(lines)) [[unlikely]] {
    InputTextFile& file = lines.file;
    file.position = lines.position;
    line = detail::readOn(file, lines.maxLength, spare);
    lines.position = file.position;
    lines.lastEnd = file.index.lastEnd;
    return line.bytes != nullptr;
  }
  const int start = lines.position;
  const InputTextFile& file = lines.file;
  line = {file.buffer + start, takeListedLine(file.index, file.buffer, lines.position) - start,
          firstFieldEnd(file.index, start) - start};
  if (line.length > lines.maxLength) [[unlikely]] {
    line.length = lines.maxLength;
    if (line.fieldLength > lines.maxLength) line.fieldLength = lines.maxLength;
  }
  return true;
}

}  // namespace console
