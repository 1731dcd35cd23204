// The process around the console, as the failure report needs it: the
// program's code image and its standard output, reached around the screen;
// and the standard streams as each tool finds them at its start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace console {

// The offset of a code address from the start of the program's image:
// stable for a build whatever address the image is loaded at, and what
// addr2line expects.
uintptr_t imageOffset(const void* location);
// Where that image starts: the location of offset 0.
const void* imageStart();

// The first thing each tool does: a standard stream that the caller left
// closed (<&-, >&-, 2>&-) is opened on the null device, before anything of
// the program's own (the wake-up pipe, the terminal, a file) can take its
// number and be read or written as that stream. Its reads then end at once
// and its writes go nowhere. And a write past a file-size limit fails from
// here on, on every path, instead of ending the process by a signal.
void openClosedStandardStreams();

// From here on the program only ends: a standard output whose reader has
// gone loses what is written to it, never the exit code to a signal.
void keepExitCodeOnBrokenPipe();

// The bytes to standard output (standard error) as they are; false when
// they did not all go, and the caller looks for another way to the user.
bool writeToStandardOutput(std::string_view bytes);
bool writeToStandardError(std::string_view bytes);

// The bytes to the stream's file, after what its buffer holds, as the
// console writes its own (interrupted and short writes taken up again, so
// that only a real failure counts); 0, or the error number of the failure
// (101 a full disk or a reader gone, 160 a media error, and so on).
uint16_t writeThrough(std::FILE* stream, std::string_view bytes);

}  // namespace console
