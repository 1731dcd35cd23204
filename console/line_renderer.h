// The plain-line renderer: where there is no terminal, the screen goes out
// as the UTF-8 lines of text that leave it, for a log or a pipe to keep. No
// system calls.
#pragma once

#include <string>

#include "console/screen.h"

namespace console {

// Appends the rows that left the screen between before and after (scrolled
// off the top, or cleared away) as UTF-8 lines without trailing blanks.
void renderLeavingRows(const Screen& before, const Screen& after, std::string& out);

// Appends the rows that are still on the screen at the end: down to the last
// non-blank row, or to the cursor's row when the cursor stands after text.
void renderRemainingRows(const Screen& screen, std::string& out);

}  // namespace console
