// What the system's error numbers come to in the failure report: the file
// error numbers of the tools (2 file not found, 3 path not found, 4 too many
// open files, 5 access denied, 101 disk write error, 150-162 device
// failures), for a read (or an open for reading) and for a write (or a
// create or a close of a file written).
#pragma once

#include <cstdint>

#include "console/system/error_numbers.h"

namespace console {

uint16_t readingErrorNumber(int error);
uint16_t writingErrorNumber(int error);

}  // namespace console
