// The process in a page, or under node for the tests.
#include "console/system/process.h"

#include <unistd.h>

#include "console/system/error_numbers.h"

namespace console {

// Code is no memory in WebAssembly: it has no image start and no code
// addresses, and the failure report's location is 0000:0000.
uintptr_t imageOffset(const void* location) { return reinterpret_cast<uintptr_t>(location); }

const void* imageStart() { return nullptr; }

// The page's streams are always there.
void openClosedStandardStreams() {}

// No signals: nothing to keep the exit code from.
void keepExitCodeOnBrokenPipe() {}

bool writeToStandardOutput(std::string_view bytes) {
  return write(STDOUT_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool writeToStandardError(std::string_view bytes) {
  return write(STDERR_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

uint16_t writeThrough(std::FILE* stream, std::string_view bytes) {
  if (std::fflush(stream) != 0) return diskWriteError;
  return write(fileno(stream), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : diskWriteError;
}

}  // namespace console
