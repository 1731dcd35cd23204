// What the error codes of the Windows system mean to the tools: the error
// number that a failing open, read, write or close of a text file reports.
// Pure, so that it is tested on every platform.
#pragma once

#include <cstdint>

namespace console {

// Opening for reading and reading use the reading number; creating,
// writing and closing an output file the writing one. They differ where
// the same failure means another thing in each direction (a broken pipe
// is the end of input, but a report nobody takes).
enum class FileAccess : uint8_t { reading, writing };

// 0 for a code that is no failure when reading (the end of a pipe);
// otherwise the tools' error number, 162 (general failure) for a code that
// has no nearer meaning.
uint16_t fileErrorOfWindowsError(uint32_t windowsError, FileAccess access);

}  // namespace console
