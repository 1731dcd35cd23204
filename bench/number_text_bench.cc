// Cost of one number text: the typical results of the ratio calculator, and
// the slowest case (a huge magnitude, converted through a long big number).
#include <benchmark/benchmark.h>

#include <cfloat>

#include "console/numbers/number_text.h"

namespace {

void typicalReal(benchmark::State& state) {
  const console::Extended value = -7.0L / 3.0L;
  char out[console::maxRealText];
  for (auto _ : state) {
    benchmark::DoNotOptimize(console::formatReal(value, 6, out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(typicalReal);

void largestReal(benchmark::State& state) {
  char out[console::maxRealText];
  for (auto _ : state) {
    benchmark::DoNotOptimize(console::formatReal(LDBL_MAX, 6, out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(largestReal);

void parseReading(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(console::parseInteger(" -1234567"));
}
BENCHMARK(parseReading);

}  // namespace
