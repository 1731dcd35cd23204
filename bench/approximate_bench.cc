// The ratio search: the scan's cost per candidate, the fast search's cost per
// call, and how many times faster the fast one is; each over the software
// extended type (Soft) and, where there is one, over the hardware type (X87).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "bench/search_pairs.h"
#include "ratix/approximate.h"

namespace {

using bench::Pair;
using bench::pairFor;
using console::SoftExtended;

// For a coprime pair with a numerator of 2 or more the scan measures every n
// from B - 1 down to ceil(B / A).
int64_t candidatesOf(Pair p) {
  return p.denominator - (static_cast<int64_t>(p.denominator) + p.numerator - 1) / p.numerator;
}

template <class Real, void (*search)(int32_t&, int32_t&, Real&)>
void searchOnce(Pair p) {
  int32_t numerator = p.numerator, denominator = p.denominator;
  Real deviation;
  search(numerator, denominator, deviation);
  benchmark::DoNotOptimize(numerator);
  benchmark::DoNotOptimize(denominator);
  benchmark::DoNotOptimize(deviation);
}

template <class Real>
void BM_Scan(benchmark::State& state) {
  const Pair p = pairFor(state.range(0));
  for (auto _ : state) searchOnce<Real, ratix::approximateRatioByScan>(p);
  const int64_t candidates = state.iterations() * candidatesOf(p);
  state.SetItemsProcessed(candidates);
  state.counters["per_candidate"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Real>
void BM_Fast(benchmark::State& state) {
  const Pair p = pairFor(state.range(0));
  for (auto _ : state) searchOnce<Real, ratix::approximateRatio>(p);
}

// Pairs with large common factors where rounding decides which multiple is
// exact: the fast search's costliest path.
template <class Real>
void BM_FastRoundingDecides(benchmark::State& state) {
  const Pair p = bench::roundingDecidesPairs[state.range(0)];
  for (auto _ : state) searchOnce<Real, ratix::approximateRatio>(p);
}

// Scan time over fast time for the same pair.
template <class Real>
void BM_SpeedRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Pair p = pairFor(state.range(0));
  constexpr int fastRepeats = 1000;
  double scanSeconds = 0, fastSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    searchOnce<Real, ratix::approximateRatioByScan>(p);
    const auto middle = Clock::now();
    for (int i = 0; i < fastRepeats; ++i) searchOnce<Real, ratix::approximateRatio>(p);
    const auto end = Clock::now();
    scanSeconds += std::chrono::duration<double>(middle - start).count();
    fastSeconds += std::chrono::duration<double>(end - middle).count() / fastRepeats;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["scan_over_fast"] = scanSeconds / fastSeconds;
}
#define SEARCH_BENCHMARKS(Real, name)                                                                          \
  BENCHMARK(BM_Scan<Real>)->Name("Scan/" name)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);        \
  BENCHMARK(BM_Scan<Real>)->Name("Scan/" name)->Arg(1000000000)->Iterations(1)->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_Fast<Real>)->Name("Fast/" name)->Arg(1000)->Arg(1000000)->Arg(1000000000);                      \
  BENCHMARK(BM_FastRoundingDecides<Real>)->Name("FastRoundingDecides/" name)->DenseRange(0, 2);                \
  BENCHMARK(BM_SpeedRatio<Real>)                                                                               \
      ->Name("SpeedRatio/" name)                                                                               \
      ->Arg(1000)                                                                                              \
      ->Arg(1000000)                                                                                           \
      ->UseManualTime()                                                                                        \
      ->Unit(benchmark::kMillisecond);                                                                         \
  BENCHMARK(BM_SpeedRatio<Real>)                                                                               \
      ->Name("SpeedRatio/" name)                                                                               \
      ->Arg(1000000000)                                                                                        \
      ->Iterations(1)                                                                                          \
      ->UseManualTime()                                                                                        \
      ->Unit(benchmark::kMillisecond)

#ifdef CONSOLE_X87_LONG_DOUBLE
SEARCH_BENCHMARKS(long double, "X87");
#endif
SEARCH_BENCHMARKS(SoftExtended, "Soft");

}  // namespace
