#include "console/process.h"

#include <windows.h>

// The linker's start of the executable image.
extern "C" const IMAGE_DOS_HEADER __ImageBase;

namespace console {

uintptr_t imageOffset(const void* location) {
  return reinterpret_cast<uintptr_t>(location) - reinterpret_cast<uintptr_t>(&__ImageBase);
}

const void* imageStart() { return &__ImageBase; }

// A standard handle left out is none: no handle of the program's takes its
// place.
void openClosedStandardStreams() {}

// A write to a pipe without reader fails with an error, never a signal.
void keepExitCodeOnBrokenPipe() {}

namespace {

bool writeToHandle(DWORD which, std::string_view bytes) {
  const HANDLE out = GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool writeToStandardOutput(std::string_view bytes) { return writeToHandle(STD_OUTPUT_HANDLE, bytes); }
bool writeToStandardError(std::string_view bytes) { return writeToHandle(STD_ERROR_HANDLE, bytes); }

}  // namespace console
