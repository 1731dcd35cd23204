#include "console/lines/line_index.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace console {
namespace {

// The index read off the bytes one at a time.
struct Expected {
  int limit;
  std::vector<int> ends;
  std::vector<int> starts;  // after each end, and the line feed right after it
};

Expected expectedOf(const std::string& bytes) {
  Expected e{static_cast<int>(bytes.size()), {}, {}};
  for (int i = 0; i < static_cast<int>(bytes.size()); ++i) {
    if (bytes[i] == 26) {
      e.limit = i;
      break;
    }
    if (bytes[i] == '\r') e.ends.push_back(i);
  }
  for (const int end : e.ends) {
    const int start = end + 1 < e.limit && bytes[static_cast<size_t>(end) + 1] == '\n' ? end + 2 : end + 1;
    if (start < e.limit) e.starts.push_back(start);
  }
  return e;
}

// The bits of words of bits below limit, as positions.
std::vector<int> bitsOf(const uint64_t* words, int limit) {
  std::vector<int> bits;
  for (int i = 0; i < limit; ++i)
    if ((words[i / 64] >> (i % 64)) & 1) bits.push_back(i);
  return bits;
}

// Bytes of which a good part matter to the index: carriage returns, line
// feeds, blanks, Ctrl-Z where asked, among letters and bytes above 127.
std::string bytesOf(size_t size, uint32_t seed, bool ctrlZs) {
  std::mt19937 random(seed);
  static const char kinds[] = {'\r', '\n', ' ', 'a', 'Z', '\t', '\x80', '\xff', 0};
  std::string bytes(size, 'x');
  for (char& c : bytes) {
    const uint32_t r = random() % 64;
    c = r < 9 ? kinds[r] : r < 10 && ctrlZs ? '\x1a' : static_cast<char>('0' + r % 40);
  }
  return bytes;
}

struct IndexCase {
  const char* name;
  std::string bytes;
};

std::vector<IndexCase> indexCases() {
  std::vector<IndexCase> cases = {
      {"Empty", ""},
      {"OneReturn", "\r"},
      {"CtrlZFirst", "\x1a\rab\r"},
      {"ReturnBeforeCtrlZ", "ab\r\x1a\r"},
  };
  // Sizes on both sides of a step and of the last step, and a whole buffer.
  for (size_t size : {1u, 31u, 32u, 63u, 64u, 65u, 127u, 128u, 1000u, 65535u, 65536u}) {
    cases.push_back({"Plain", bytesOf(size, static_cast<uint32_t>(size), false)});
    cases.push_back({"WithCtrlZ", bytesOf(size, static_cast<uint32_t>(size) + 7, true)});
  }
  // A Ctrl-Z at each place of a step, with line ends just before it.
  for (int at : {0, 1, 31, 32, 62, 63, 64, 65, 127, 200}) {
    std::string bytes = bytesOf(256, static_cast<uint32_t>(at), false);
    bytes[static_cast<size_t>(at)] = '\x1a';
    if (at > 0) bytes[static_cast<size_t>(at) - 1] = '\r';
    cases.push_back({"CtrlZAt", bytes});
  }
  // Every byte a line end, and none.
  cases.push_back({"AllReturns", std::string(65536, '\r')});
  cases.push_back({"NoFieldEnd", std::string(300, 'q') + "\r"});
  return cases;
}

// Every way of indexing that this processor runs gives the index the bytes
// say, and with it the portable way's: the same lines whatever the unit. The
// first field end (here a blank) is asked from every byte that a listed line
// end follows; the lines' starts and the two marked first bytes are marked
// below the limit.
TEST(LineIndexTest, EveryWayGivesTheIndexTheBytesSay) {
  auto index = std::make_unique<LineIndex>();
  index->marks = {{'a', 'Z'}, ' '};
  for (const IndexCase& c : indexCases()) {
    const Expected expected = expectedOf(c.bytes);
    std::vector<int> expectedMarked[2];
    for (int i = 0; i < expected.limit; ++i)
      for (int k = 0; k < 2; ++k)
        if (c.bytes[static_cast<size_t>(i)] == index->marks.firstBytes[k]) expectedMarked[k].push_back(i);
    for (const LineIndexer& indexer : lineIndexers()) {
      if (!indexer.runs) continue;
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bytes.size()) + " bytes, " + indexer.name);
      const int limit = indexer.index(*index, c.bytes.data(), static_cast<int>(c.bytes.size()));
      ASSERT_EQ(limit, expected.limit);
      ASSERT_EQ(bitsOf(index->ends, limit), expected.ends);
      ASSERT_EQ(index->lastEnd, expected.ends.empty() ? -1 : expected.ends.back());
      ASSERT_EQ(bitsOf(index->starts, limit), expected.starts);
      ASSERT_EQ(bitsOf(index->marked[0], limit), expectedMarked[0]);
      ASSERT_EQ(bitsOf(index->marked[1], limit), expectedMarked[1]);
      // The first blank or carriage return, and the first carriage return, from `from` on.
      int fieldEnd = -1, end = -1;
      for (int from = index->lastEnd; from >= 0; --from) {
        const char b = c.bytes[static_cast<size_t>(from)];
        if (b == ' ' || b == '\r') fieldEnd = from;
        if (b == '\r') end = from;
        ASSERT_EQ(firstFieldEnd(*index, from), fieldEnd) << "from " << from;
        ASSERT_EQ(nextEnd(*index, from), end) << "from " << from;
      }
    }
  }
}

// At least the portable way runs; the widest is the one the text files take.
TEST(LineIndexTest, ThePortableWayComesFirstAndRuns) {
  ASSERT_FALSE(lineIndexers().empty());
  EXPECT_STREQ(lineIndexers().front().name, "portable");
  EXPECT_TRUE(lineIndexers().front().runs);
  auto index = std::make_unique<LineIndex>();
  const std::string bytes = "ab\r\ncd \r";
  EXPECT_EQ(indexLines(*index, bytes.data(), static_cast<int>(bytes.size())), 8);
  EXPECT_EQ(index->lastEnd, 7);
}

// A carriage return whose line feed may come with the next block: the one
// before it is then the last, however far back, or none is.
TEST(LineIndexTest, TheLastEndUnlistedLeavesTheOneBefore) {
  struct Case {
    std::string bytes;
    int lastEnd;
  };
  // clang-format off
  const Case cases[] = {
      {"ab\r\ncd\r", 2},
      {"\r", -1},
      {"no end\r", -1},
      {"\r" + std::string(200, 'x') + "\r", 0},
      {std::string(63, 'x') + "\r" + std::string(100, 'y') + "\r", 63},
      {std::string(64, 'x') + "\r\r", 64},
  };
  // clang-format on
  auto index = std::make_unique<LineIndex>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    indexLines(*index, c.bytes.data(), static_cast<int>(c.bytes.size()));
    ASSERT_EQ(index->lastEnd, static_cast<int>(c.bytes.size()) - 1);
    unlistLastEnd(*index);
    EXPECT_EQ(index->lastEnd, c.lastEnd);
    if (c.lastEnd >= 0) {
      EXPECT_EQ(nextEnd(*index, 0), c.bytes[0] == '\r' ? 0 : c.lastEnd);
    }
    EXPECT_EQ(bitsOf(index->ends, static_cast<int>(c.bytes.size())).size(),
              static_cast<size_t>(std::count(c.bytes.begin(), c.bytes.end(), '\r') - 1));
  }
}

}  // namespace
}  // namespace console
