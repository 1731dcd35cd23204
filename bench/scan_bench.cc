// Throughput of the listing scan over generated listings of 5 and 50 MB.
// Linear cost shows as equal bytes per second at both sizes. The scan holds
// one line, the 64-entry table and a few counters, whatever the size: the
// peak resident set (maxRssKiB, taken after each run) stays the same from
// the small listing to the large one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "blockmap/scanner.h"
#include "console/text_files/text_file.h"

namespace {

class Discard : public blockmap::BlockReceiver {
 public:
  void reportBlock(const blockmap::BlockSummary& block) override { benchmark::DoNotOptimize(block.characters); }
};

// A listing of the given size, written line by line (never held whole):
// blocks of program lines of several shapes, comments, empty lines and
// blocks that repeat a number.
struct Listing {
  std::string path;
  int64_t bytes = 0;
};

Listing generate(int64_t targetBytes) {
  // clang-format off
  static const char* const lines[] = {
      "b3 Satz drei", "U8", "f29 Faktor", "", "; Kommentar zur Achse", "i k",
      "x120000 y-3400 v2500\tF", "M30 Ende des Satzes mit einem langen Kommentar dahinter",
  };
  // clang-format on
  Listing listing;
  listing.path = (std::filesystem::temp_directory_path() /
                  ("blockmap-bench-" + std::to_string(getpid()) + "-" + std::to_string(targetBytes)))
                     .string();
  std::ofstream out(listing.path, std::ios::binary);
  out << "Programm Achse 1\r\n";
  for (int block = 0; listing.bytes < targetBytes; ++block) {
    // Appended, not concatenated: gcc 12 warns of an overlap that is not there.
    std::string header = ":";
    header += std::to_string(block % 80);
    header += " Block\r\n";
    out << header;
    listing.bytes += static_cast<int64_t>(header.size());
    for (int i = 0; i < 40; ++i) {
      std::string line = std::string(lines[(block + i) % 8]) + "\r\n";
      out << line;
      listing.bytes += static_cast<int64_t>(line.size());
    }
  }
  return listing;
}

// Generated once per size, removed at exit.
const Listing& listingOf(int64_t bytes) {
  static std::map<int64_t, Listing> listings;
  static struct Cleanup {
    ~Cleanup() {
      for (auto& [size, l] : listings) std::remove(l.path.c_str());
    }
  } cleanup;
  auto it = listings.find(bytes);
  if (it == listings.end()) it = listings.emplace(bytes, generate(bytes)).first;
  return it->second;
}

console::InputTextFile listingFile;

void BM_ScanListing(benchmark::State& state) {
  const Listing& listing = listingOf(state.range(0) << 20);
  for (auto _ : state) {
    if (console::openForReading(listingFile, listing.path) != 0) {
      state.SkipWithError("cannot open the generated listing");
      return;
    }
    blockmap::BlockTable table;
    Discard discard;
    blockmap::ScanTotals totals = blockmap::scanListing(listingFile, table, discard);
    benchmark::DoNotOptimize(totals);
    console::close(listingFile);
  }
  state.SetBytesProcessed(state.iterations() * listing.bytes);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["maxRssKiB"] = static_cast<double>(usage.ru_maxrss);
}

BENCHMARK(BM_ScanListing)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
