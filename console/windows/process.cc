#include "console/system/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "console/system/error_numbers.h"
#include "console/system/windows_errors.h"
#include "console/windows/line_ends.h"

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

// 0, or the error number of the write that failed.
uint16_t writeToHandle(HANDLE out, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return fileErrorOfWindowsError(GetLastError(), FileAccess::writing);
    if (written == 0) return diskWriteError;  // nothing taken and no reason given: no room
    bytes.remove_prefix(written);
  }
  return 0;
}

// The lines to the handle with CR LF line ends, as the standard streams'
// text mode writes the rest.
uint16_t writeLinesToHandle(HANDLE out, std::string_view bytes) {
  return writeWithCrLf(bytes, [out](std::string_view piece) { return writeToHandle(out, piece); });
}

// Whether the C library writes the stream in text mode, LF as CR LF (the
// standard streams, unless a caller chose binary). Only _setmode tells; it
// is set back at once.
bool inTextMode(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  const int mode = _setmode(descriptor, _O_BINARY);
  if (mode == -1) return false;
  _setmode(descriptor, mode);
  return (mode & _O_TEXT) != 0;
}

}  // namespace

bool writeToStandardOutput(std::string_view bytes) {
  return writeLinesToHandle(GetStdHandle(STD_OUTPUT_HANDLE), bytes) == 0;
}
bool writeToStandardError(std::string_view bytes) {
  return writeLinesToHandle(GetStdHandle(STD_ERROR_HANDLE), bytes) == 0;
}

uint16_t writeThrough(std::FILE* stream, std::string_view bytes) {
  if (std::fflush(stream) != 0) return diskWriteError;
  const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return inTextMode(stream) ? writeLinesToHandle(out, bytes) : writeToHandle(out, bytes);
}

}  // namespace console
