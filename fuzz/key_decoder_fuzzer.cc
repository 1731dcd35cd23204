// The key decoder over any bytes a terminal may send, split into reads in
// any way. Without a timeout between them, how the bytes are split must not
// change the keys; after a timeout nothing may stay held.
//
// Input: a flags byte (bit 0: a cursor position report is awaited), a count
// k, k split bytes, then the bytes sent. Split byte i gives the length of
// read i (low five bits, plus one) and whether the Esc timeout passes after
// it (bit 7). Bytes beyond the splits arrive one per read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/keys/key_decoder.h"
#include "console/screen/screen_renderer.h"
#include "fuzz/check.h"

using console::Decoded;
using console::Key;
using console::KeyDecoder;

namespace {

struct Read {
  int length;
  bool timeoutAfter;
};

struct Outcome {
  std::vector<Key> keys;
  KeyDecoder decoder;
};

void takeKeys(Outcome& o, bool timedOut) {
  Key key;
  Decoded d;
  while ((d = decodeKey(o.decoder, timedOut, key)) == Decoded::key) {
    // Ordinary keys have their code and scan 0; scan keys code 0 and a scan.
    FUZZ_CHECK((key.code == 0) != (key.scan == 0));
    o.keys.push_back(key);
  }
  if (timedOut) {
    FUZZ_CHECK(d == Decoded::empty);
    FUZZ_CHECK(o.decoder.length == 0 && o.decoder.skipping == KeyDecoder::Skipping::nothing);
  }
}

void feed(Outcome& o, const uint8_t* bytes, int count) {
  while (count > 0) {
    const int taken = feedDecoder(o.decoder, bytes, count);
    FUZZ_CHECK(taken > 0 || console::decoderSpace(o.decoder) == 0);
    FUZZ_CHECK(taken <= count && o.decoder.length <= KeyDecoder::capacity);
    bytes += taken;
    count -= taken;
    takeKeys(o, false);
    FUZZ_CHECK(console::decoderSpace(o.decoder) > 0);  // a partial sequence never fills it
  }
}

// Each read fed on its own (byPiece), or every read up to a timeout as one.
Outcome run(const std::vector<Read>& reads, const uint8_t* bytes, bool awaitingReport, bool byPiece) {
  Outcome o;
  o.decoder.awaitingCursorReport = awaitingReport;
  int start = 0, offset = 0;
  for (const Read& r : reads) {
    offset += r.length;
    if (byPiece || r.timeoutAfter) {
      feed(o, bytes + start, offset - start);
      start = offset;
    }
    if (r.timeoutAfter) takeKeys(o, true);
  }
  feed(o, bytes + start, offset - start);
  takeKeys(o, true);  // the bytes end: whatever is held resolves
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool awaitingReport = data[0] & 1;
  const size_t splits = data[1] < size - 2 ? data[1] : size - 2;
  const uint8_t* split = data + 2;
  const uint8_t* bytes = split + splits;
  const int count = static_cast<int>(size - 2 - splits);

  std::vector<Read> reads;
  int given = 0;
  for (size_t i = 0; i < splits && given < count; ++i) {
    int length = (split[i] & 0x1F) + 1;
    if (length > count - given) length = count - given;
    reads.push_back({length, (split[i] & 0x80) != 0});
    given += length;
  }
  for (; given < count; ++given) reads.push_back({1, false});

  const Outcome whole = run(reads, bytes, awaitingReport, false);
  const Outcome pieces = run(reads, bytes, awaitingReport, true);
  FUZZ_CHECK(whole.keys.size() == pieces.keys.size());
  for (size_t i = 0; i < whole.keys.size(); ++i)
    FUZZ_CHECK(whole.keys[i].code == pieces.keys[i].code && whole.keys[i].scan == pieces.keys[i].scan);
  FUZZ_CHECK(whole.decoder.awaitingCursorReport == pieces.decoder.awaitingCursorReport);
  FUZZ_CHECK(whole.decoder.reportedRow == pieces.decoder.reportedRow);
  FUZZ_CHECK(whole.decoder.reportedColumn == pieces.decoder.reportedColumn);
  return 0;
}
