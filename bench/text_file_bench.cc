// Reading a listing line by line: bytes per second through openForReading,
// atEnd and readLine, and taken in place (LinesInPlace), for listing-like lines and
// for lines too long to keep. The lines a second of the two side by side
// give the loop's gain per line. And the line index of one buffer by each
// way of indexing that the processor runs, the portable one first: what
// each vector unit gains.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/lines/line_index.h"
#include "console/text_files/text_file.h"

namespace {

constexpr size_t fileSize = 50u << 20;

// A file of about 50 MB with lines of lengths around the given one; removed
// when the program ends.
struct GeneratedFile {
  std::string path;
  size_t size = 0;

  explicit GeneratedFile(int lineLength) {
    char pattern[] = "/tmp/text_file_bench.XXXXXX";
    int descriptor = mkstemp(pattern);
    if (descriptor < 0) std::abort();
    path = pattern;
    std::string chunk;
    for (int i = 0; chunk.size() < (1u << 20); ++i) {
      int length = lineLength / 2 + i * 7919 % (lineLength + 1);
      for (int j = 0; j < length; ++j) chunk += static_cast<char>(' ' + (i + j) % 90);
      chunk += "\r\n";
    }
    while (size < fileSize) {
      if (write(descriptor, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
      size += chunk.size();
    }
    ::close(descriptor);
  }
  ~GeneratedFile() { unlink(path.c_str()); }
};

const GeneratedFile& fileOfLinesAround(int64_t length) {
  static GeneratedFile listingLines(40);
  static GeneratedFile longLines(1000);
  return length == 40 ? listingLines : longLines;
}

// Reads the whole file with readFile(input) each iteration; readFile says
// how many lines it read.
template <class ReadFile>
void readWhole(benchmark::State& state, ReadFile readFile) {
  const GeneratedFile& file = fileOfLinesAround(state.range(0));
  auto input = std::make_unique<console::InputTextFile>();
  int64_t lines = 0;
  for (auto _ : state) {
    if (console::openForReading(*input, file.path) != 0) std::abort();
    lines += readFile(*input);
    console::close(*input);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size));
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void readLines(benchmark::State& state) {
  readWhole(state, [](console::InputTextFile& input) {
    int64_t lines = 0;
    while (!console::atEnd(input)) {
      benchmark::DoNotOptimize(console::readLine(input, 255));
      ++lines;
    }
    return lines;
  });
}
BENCHMARK(readLines)->Arg(40)->Arg(1000)->Unit(benchmark::kMillisecond);

void readLinesInALoop(benchmark::State& state) {
  readWhole(state, [](console::InputTextFile& input) {
    int64_t lines = 0;
    console::LinesInPlace taken = console::linesInPlace(input, 255);
    for (;;) {
      console::Text text;
      console::LineSpan line;
      if (!console::takeLine(taken, text, line)) break;
      benchmark::DoNotOptimize(line.length);
      ++lines;
    }
    return lines;
  });
}
BENCHMARK(readLinesInALoop)->Arg(40)->Arg(1000)->Unit(benchmark::kMillisecond);

// A buffer of listing lines, 20 bytes long on average, indexed whole.
void indexBuffer(benchmark::State& state) {
  const console::LineIndexer& indexer = console::lineIndexers()[static_cast<size_t>(state.range(0))];
  state.SetLabel(indexer.name);
  if (!indexer.runs) {
    state.SkipWithError("not on this processor");
    return;
  }
  std::string bytes;
  for (int i = 0; bytes.size() < console::maxIndexedBytes; ++i) {
    bytes.append(static_cast<size_t>(i * 7919 % 37), static_cast<char>('a' + i % 26));
    bytes += i % 3 == 0 ? " x\r\n" : "\r\n";
  }
  bytes.resize(console::maxIndexedBytes);
  auto index = std::make_unique<console::LineIndex>();
  for (auto _ : state) benchmark::DoNotOptimize(indexer.index(*index, bytes.data(), static_cast<int>(bytes.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(indexBuffer)->DenseRange(0, static_cast<int>(console::lineIndexers().size()) - 1);

}  // namespace
