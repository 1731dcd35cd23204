// The fast ratio search as a page runs it (WebAssembly, the software
// extended type), timed under node: the cost per call on the pairs that the
// native benchmark uses, and the mean and the dearest single call over
// random pairs up to 2^31 - 1. Built only with emscripten, which has no
// Google Benchmark: run `node --no-experimental-fetch approximate_node_bench.js`.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "bench/search_pairs.h"
#include "ratix/approximate.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile int32_t sink;  // keeps the searches from being optimised away

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void search(bench::Pair p) {
  int32_t numerator = p.numerator, denominator = p.denominator;
  console::SoftExtended deviation;
  ratix::approximateRatio(numerator, denominator, deviation);
  sink = numerator + denominator;
}

// Microseconds per call, over as many calls as fill a tenth of a second.
double perCall(bench::Pair p) {
  int calls = 0;
  const Clock::time_point start = Clock::now();
  do {
    for (int i = 0; i < 100; ++i) search(p);
    calls += 100;
  } while (microsecondsSince(start) < 100000);
  return microsecondsSince(start) / calls;
}

}  // namespace

int main() {
  for (int64_t denominator : {int64_t{1000}, int64_t{1000000}, int64_t{1000000000}, int64_t{2147483647}}) {
    const bench::Pair p = bench::pairFor(denominator);
    std::printf("fast search %d/%d: %.2f us per call\n", p.numerator, p.denominator, perCall(p));
  }
  for (const bench::Pair& p : bench::roundingDecidesPairs)
    std::printf("fast search %d/%d (rounding decides): %.2f us per call\n", p.numerator, p.denominator, perCall(p));

  std::mt19937 random(20261221);
  std::uniform_int_distribution<int32_t> term(1, 2147483647);
  constexpr int pairs = 20000;
  double total = 0, dearest = 0;
  bench::Pair dearestPair{};
  for (int i = 0; i < pairs; ++i) {
    const int32_t a = term(random), b = term(random);
    const bench::Pair p{a < b ? a : b, a < b ? b : a};
    const Clock::time_point start = Clock::now();
    search(p);
    const double spent = microsecondsSince(start);
    total += spent;
    if (spent > dearest) {
      dearest = spent;
      dearestPair = p;
    }
  }
  // A single call's time includes whatever the engine did meanwhile (a
  // collection, a compile): the dearest pair is timed again on its own.
  std::printf(
      "fast search over %d random pairs up to 2^31 - 1: %.2f us per call; the dearest single call %.1f us, "
      "%d/%d, which takes %.2f us per call\n",
      pairs, total / pairs, dearest, dearestPair.numerator, dearestPair.denominator, perCall(dearestPair));
}
