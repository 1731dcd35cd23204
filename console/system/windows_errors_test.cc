#include "console/system/windows_errors.h"

#include <gtest/gtest.h>

namespace console {
namespace {

struct ErrorCase {
  uint32_t windowsError;
  uint16_t reading;
  uint16_t writing;
};

TEST(WindowsErrors, MapToTheToolsErrorNumbers) {
  // clang-format off
  const ErrorCase cases[] = {
      {2, 2, 3},        // file not found; when creating only the folder can be missing
      {3, 3, 3},        // path not found
      {123, 3, 3},      // a name no path can have
      {4, 4, 4},        // too many open files
      {5, 5, 5},        // access denied (a folder too)
      {32, 5, 5},       // open elsewhere without sharing
      {112, 101, 101},  // disk full
      {39, 101, 101},   // ... seen through a handle
      {19, 150, 150},   // write-protected medium
      {21, 152, 152},   // drive not ready
      {23, 154, 154},   // data error
      {29, 160, 160},   // write fault
      {31, 162, 162},   // general failure
      {109, 0, 101},    // broken pipe: the end of input, a report nobody takes
      {232, 0, 101},    // the pipe being closed
      {233, 0, 101},    // no process at its other end, as wine reports a reader gone
      {87, 162, 162},   // anything else: general failure
      {0xFFFFFFFF, 162, 162},
  };
  // clang-format on
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(fileErrorOfWindowsError(c.windowsError, FileAccess::reading), c.reading) << c.windowsError;
    EXPECT_EQ(fileErrorOfWindowsError(c.windowsError, FileAccess::writing), c.writing) << c.windowsError;
  }
}

TEST(WindowsErrors, DeviceFailuresKeepTheirOrder) {
  for (uint32_t e = 19; e <= 31; ++e) EXPECT_EQ(fileErrorOfWindowsError(e, FileAccess::writing), 150 + (e - 19)) << e;
}

}  // namespace
}  // namespace console
