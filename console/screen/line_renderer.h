// The plain-line renderer: where there is no terminal, the screen goes out
// as the UTF-8 lines of text that leave it, for a log or a pipe to keep. No
// system calls.
#pragma once

#include <span>
#include <string>

#include "console/screen/screen.h"

namespace console {

// How far the lines are written: the screen's firstRow and clearCount when
// the renderer last looked.
struct LinesWritten {
  uint32_t firstRow = 0;
  uint32_t clearCount = 0;
};

// Appends the rows that left the screen since written (scrolled off the top,
// or cleared away; of the last screen cleared only the rows down to the last
// with text) as UTF-8 lines without trailing blanks, and moves written on.
// Only the last leftRowsKept rows that left are still there to write.
void renderLeavingRows(const Screen& screen, LinesWritten& written, std::string& out);

// As renderLeavingRows, but only the rows that scrolled off the top, as a
// terminal's scrollback keeps them: a screen cleared away is gone. For a
// terminal presented before every clear (Terminal::seenOnlyWhileWaiting),
// so that the rows since a clear are those that scrolled off after it.
void renderScrolledOffRows(const Screen& screen, LinesWritten& written, std::string& out);

// Appends the rows that are still on the screen at the end: down to the last
// non-blank row, or to the cursor's row when the cursor stands after text.
void renderRemainingRows(const Screen& screen, std::string& out);

// The ways of rendering that this build has, the portable one first, each
// the whole of the two above: those take the widest, and the tests hold
// each against the portable one.
struct LineRendererWay {
  const char* name;
  void (*renderLeavingRows)(const Screen& screen, LinesWritten& written, std::string& out);
  void (*renderRemainingRows)(const Screen& screen, std::string& out);
};
std::span<const LineRendererWay> lineRendererWays();

}  // namespace console
