// The block report's command line: --help, --version, or the names of a run
// for scripts. Without arguments the report runs on the terminal as ever;
// with any, nothing here touches the terminal.
#pragma once

#include <cstdio>

namespace blockmap {

// Runs the arguments argv[1] to argv[argc - 1] (at least one), writing to
// out and err (the standard output and error), and returns the exit code:
// 0, 2 for a wrong argument, 101 when out cannot be written. LISTING and
// an optional REPORT start the report on the standard streams instead,
// which ends the process as the report does.
int runWithArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace blockmap
