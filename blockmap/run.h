// The run of blockmap: asks for the listing and the output file, opens
// them, lets the scanner read the listing into the report (report.h), waits
// for a key and ends.
#pragma once

#include "console/text/text.h"

namespace blockmap {

// The program's main sequence; ends the process (0 after a report; the file
// error's number when the listing cannot be opened or the output file cannot
// be created; 5 when the output file names the listing itself, or standard
// output where that is not the console).
[[noreturn]] void runBlockReport();

// The same run with the names given (code page 437, as if typed): no
// prompts and no wait for a key at the end. Without outputName the report
// goes to the console alone.
[[noreturn]] void runBlockReportFor(const console::Text& listingName, const console::Text* outputName);

}  // namespace blockmap
