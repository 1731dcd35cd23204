// The fixture of the text file tests: a fake terminal behind the console,
// a scratch folder for the files, and one input and one output file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/text_files/text_file.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/scratch_dir.h"

namespace console::test_support {

// Lines of filler whose last carriage return is the byte at crOffset.
inline std::string fillerEndingAt(int crOffset, std::vector<std::string>& lines) {
  std::string bytes;
  const std::string line(99, 'f');
  while (crOffset - static_cast<int>(bytes.size()) > 255) {
    bytes += line + "\r\n";
    lines.push_back(line);
  }
  std::string last(crOffset - bytes.size(), 'g');
  bytes += last + "\r";
  lines.push_back(last);
  return bytes;
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { initConsole(terminal); }

  std::string path(const std::string& name) const { return dir.file(name); }
  void writeFile(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }
  std::string contents(const std::string& name) const { return dir.read(name); }

  // Every line up to the end, as a reading loop of the tools does it.
  std::vector<std::string> readAll(uint8_t maxLength = 255) {
    std::vector<std::string> lines;
    while (!atEnd(*in) && lines.size() < 100000) lines.emplace_back(readLine(*in, maxLength).view());
    return lines;
  }

  // The exit code of the program stopped by the action, and the report on
  // the screen; -1 when it went on.
  int stopCode(const std::function<void()>& action) { return exitCodeOf(action); }

  std::string screenText() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += terminal.row(row);
    return all;
  }

  FakeTerminal terminal;
  ScratchDir dir;
  // Each file holds a 64 KiB buffer: off the stack.
  std::unique_ptr<InputTextFile> in = std::make_unique<InputTextFile>();
  std::unique_ptr<OutputTextFile> out = std::make_unique<OutputTextFile>();
};

}  // namespace console::test_support
