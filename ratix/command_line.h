// The calculator's command line: --help, --version, or the four readings of
// a run for scripts. Without arguments the calculator runs on the terminal
// as ever; with any, nothing here touches the terminal.
#pragma once

#include <cstdio>

namespace ratix {

// Runs the arguments argv[1] to argv[argc - 1] (at least one), writing to
// out and err (the standard output and error), and returns the exit code:
// 0, 2 for a wrong argument or readings that the entry screen would end on,
// the write error's number when out cannot be written (101 for a full disk
// or a reader gone), at the first line that does not go.
int runWithArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace ratix
