// The inline halves of the text files' reads (text_file.h): the usual
// answer where the buffer and its index hold it, the rest in text_file.cc.
#pragma once

#include <cstdint>

#include "console/base/invariant.h"

#include "console/lines/line_bytes.h"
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
// fieldLength of a line held in a text.
int fieldLengthOf(const InputTextFile& file, const Text& line);

// The line rule on a line whose end the index lists: the line is [position,
// its carriage return), and position goes past that and one line feed
// directly after it, which the buffer holds, as the carriage return is not
// its last byte. Returns where the carriage return stands.
inline int takeIndexedLine(const InputTextFile& file, int& position) {
  const int end = nextEnd(file.index, position);
  position = end + 1 + static_cast<int>(file.buffer[end + 1] == line_bytes::lineFeed);
  return end;
}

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
    const int length = detail::takeIndexedLine(file, file.position) - start;
    line.assign({file.buffer + start, static_cast<size_t>(length < maxLength ? length : maxLength)});
  } else {
    detail::readLineSlowly(file, maxLength, line);
  }
  return line;
}

inline LinesInPlace::LinesInPlace(InputTextFile& file, uint8_t maxLength)
    : file_(file), maxLength_(maxLength), position_(file.position), lastEnd_(file.index.lastEnd) {}

inline LinesInPlace::~LinesInPlace() { file_.position = position_; }

inline bool LinesInPlace::listed() const { return position_ <= lastEnd_; }

inline LineSpan LinesInPlace::takeListed() {
  const int start = position_;
  LineSpan line{file_.buffer + start, detail::takeIndexedLine(file_, position_) - start,
                firstFieldEnd(file_.index, start) - start};
  if (line.length > maxLength_) [[unlikely]] {
    line.length = maxLength_;
    if (line.fieldLength > maxLength_) line.fieldLength = maxLength_;
  }
  return line;
}

inline bool LinesInPlace::takeUnlisted(Text& spare, LineSpan& line) {
  file_.position = position_;
  if (atEnd(file_)) return false;
  detail::readLineSlowly(file_, maxLength_, spare);
  if (spare.length == 0) spare.bytes[0] = line_bytes::carriageReturn;
  line = {spare.bytes, spare.length, detail::fieldLengthOf(file_, spare)};
  position_ = file_.position;
  lastEnd_ = file_.index.lastEnd;
  return true;
}

inline const LineIndex& LinesInPlace::index() const { return file_.index; }

inline int LinesInPlace::position() const { return position_; }

inline void LinesInPlace::passLineAt(int lineStart) {
  position_ = lineStart;
  detail::takeIndexedLine(file_, position_);
}

}  // namespace console
