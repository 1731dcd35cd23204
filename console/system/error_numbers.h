// The tools' file error numbers, as the failure report and the opening
// operations give them; each platform maps its system's errors onto these.
#pragma once

#include <cstdint>

namespace console {

constexpr uint16_t fileNotFound = 2;
constexpr uint16_t pathNotFound = 3;
constexpr uint16_t tooManyOpenFiles = 4;
constexpr uint16_t accessDenied = 5;
constexpr uint16_t diskWriteError = 101;  // fewer bytes written than handed over
constexpr uint16_t fileNotOpen = 103;
constexpr uint16_t notOpenForReading = 104;
constexpr uint16_t notOpenForWriting = 105;
// Device failures, 150-162.
constexpr uint16_t writeProtected = 150;
constexpr uint16_t driveNotReady = 152;
constexpr uint16_t dataError = 154;
constexpr uint16_t writeFault = 160;
constexpr uint16_t generalFailure = 162;  // also a failure without a number of its own

}  // namespace console
