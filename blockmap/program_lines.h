// Blockmap's rule of a program line, and its tally: a program line counts
// its characters before the first blank (only the blank ends them; a tab
// counts like any character) and one for its end. Lines of a listing are
// taken where they stand in the file's buffer, and where its index marks
// the lines' first bytes, a word of 64 bytes of lines is tallied at once.
#pragma once

#include <cstdint>
#include <span>

#include "console/lines/line_index.h"
#include "console/text/text.h"
#include "console/text_files/text_file.h"

namespace blockmap {

// The byte that ends a program line's counted characters.
constexpr char blank = ' ';

// What a tally of lines adds up: how many lines, and their counts.
struct LineTally {
  int64_t lines = 0;
  int64_t counted = 0;
};

// A line that the tally adds up itself: the line is its first field, up to
// the blank (the field end that the listing's index marks).
inline void tallyLine(LineTally& tally, const console::LineSpan& line) {
  ++tally.lines;
  tally.counted += line.fieldLength + 1;
}

// The index of the listing marks the lines that begin with until or
// passedOver, and the blanks, from the next block on: asked for before the
// first read, they are there for the first block too.
inline void markLineStarts(console::InputTextFile& file, char until, char passedOver) {
  console::markLines(file, {{until, passedOver}, blank});
}

// The lines from byte from on (where a listed line starts), whole words of
// the index at a time, up to the first word that holds the start of a line
// that begins with markedWith.firstBytes[0], or into which a line's bytes
// before its first blank could run on past the word after it (so that none
// of them is 128 long), or that holds the last line end listed. Lines that
// begin with markedWith.firstBytes[1] are passed over, the others go to
// tally. lastLine is where the last line taken begins, -1 when none was;
// returns where the word it stopped at begins.
using TallyWords = int(const console::LineIndex& index, int from, LineTally& tally, int& lastLine);

// The ways of tallying words that this build has, the portable one first;
// runs is false for one that this processor lacks.
struct WordTallier {
  const char* name;
  TallyWords* tally;
  bool runs;
};
std::span<const WordTallier> wordTalliers();

// The same with the fastest way that this processor runs.
int tallyWords(const console::LineIndex& index, int from, LineTally& tally, int& lastLine);

// Reads lines up to the next one that begins with until, which goes to
// found(line) (read: the file goes on after it), or to the end. Of the
// lines before it, those that begin with passedOver are passed over and
// all others go to tally. Where the index marks these two bytes and the
// blanks, whole words of it are tallied at once (tallyWords); with a
// maxLength below 128 the lines go one at a time.
template <class Found>
void tallyLinesUntil(console::InputTextFile& file, uint8_t maxLength, char until, char passedOver, LineTally& tally,
                     Found found) {
  markLineStarts(file, until, passedOver);
  // A line found, passed over or tallied: false when it was found.
  auto take = [&](const console::LineSpan& line) {
    if (line.bytes[0] == until) {
      found(line);
      return false;
    }
    if (line.bytes[0] != passedOver) tallyLine(tally, line);
    return true;
  };
  const int noWords = console::fileBufferSize;
  const int allWords = maxLength >= 128 ? 0 : noWords;
  console::LinesInPlace lines = console::linesInPlace(file, maxLength);
  // Where whole words are tried next: from the end of the word at which
  // they stopped, whose lines go one at a time.
  int wordsFrom = allWords;
  console::Text spare;  // a line that the buffer does not hold whole
  console::LineSpan line;
  for (;;) {
    if (lines.position >= wordsFrom && listed(lines)) {
      wordsFrom = noWords;
      const console::LineMarks& marked = file.index.markedWith;
      if (marked.firstBytes[0] == until && marked.firstBytes[1] == passedOver && marked.fieldEnd == blank) {
        int lastLine = -1;
        wordsFrom = tallyWords(file.index, lines.position, tally, lastLine) + 64;
        // The next line begins after the last of them.
        if (lastLine >= 0) {
          lines.position = lastLine;
          takeListedLine(file.index, file.buffer, lines.position);
        }
      }
      continue;
    }
    // A line past those listed comes with the next block, whose words are tried from its start.
    const bool readsOn = !listed(lines);
    if (!takeLine(lines, spare, line)) return;
    if (readsOn) wordsFrom = allWords;
    if (!take(line)) return;
  }
}

}  // namespace blockmap
