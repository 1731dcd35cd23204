// A tool's runWithArguments with its two streams caught: what each received
// and the exit code. For runs that return, never for one that starts a tool.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace console::test_support {

struct Outcome {
  int code = -1;
  std::string out, err;
};

inline std::string contents(std::FILE* f) {
  std::string s;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

// A scratch file that goes with its closing. Windows names it in one folder
// for every process: one that another test running beside this one took
// just then fails, and the next name is tried.
inline std::FILE* scratchFile() {
  for (int attempt = 0; attempt < 100; ++attempt)
    if (std::FILE* f = std::tmpfile()) return f;
  return nullptr;
}

using RunWithArguments = int (*)(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// arguments without the program's name, which is tool; standard output to
// outPath when given (its contents then not caught), else to a scratch file.
inline Outcome runCaught(RunWithArguments run, const char* tool, std::vector<const char*> arguments,
                         const char* outPath = nullptr) {
  arguments.insert(arguments.begin(), tool);
  std::FILE* out = outPath != nullptr ? std::fopen(outPath, "w") : scratchFile();
  std::FILE* err = scratchFile();
  Outcome o;
  if (out == nullptr || err == nullptr) return o;  // code -1: no run
  o.code = run(static_cast<int>(arguments.size()), arguments.data(), out, err);
  if (outPath == nullptr) o.out = contents(out);
  o.err = contents(err);
  std::fclose(out);
  std::fclose(err);
  return o;
}

}  // namespace console::test_support
