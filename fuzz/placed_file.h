// What the targets that read their input through the text files share: the
// console on a fake terminal, and the scratch file opened on the fuzzed part
// placed across the reader's buffer edge (see scratch_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text_files/text_file.h"
#include "fuzz/check.h"
#include "fuzz/scratch_file.h"
#include "tests/support/fake_terminal.h"

inline console::test_support::FakeTerminal placedFileTerminal;
inline ScratchFile* placedFileScratch;

// Once per process, from LLVMFuzzerInitialize.
inline void startPlacedFiles() {
  console::initConsole(placedFileTerminal);
  static ScratchFile scratch;  // a static, so that it is removed at exit
  placedFileScratch = &scratch;
}

// Opens file for reading on the part as placed(placement, before, part)
// puts it; the bytes the file holds.
inline std::string openPlaced(console::InputTextFile& file, uint8_t placement, uint8_t before, std::string_view part) {
  std::string bytes = placed(placement, before, part);
  placedFileScratch->hold(bytes);
  FUZZ_CHECK(console::openForReading(file, placedFileScratch->path()) == 0);
  return bytes;
}
