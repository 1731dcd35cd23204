// The key decoder: the bytes a terminal sends, as they arrive, to PC keys.
// No system calls: a terminal feeds it what it read and asks for keys.
#pragma once

#include <cstdint>

#include "console/keys/keys.h"

namespace console {

// How long an Esc waits for the rest of a sequence before it counts as the
// Esc key. A terminal sends a whole sequence in one write, so this only has
// to cover a slow link splitting it.
constexpr int escapeTimeoutMilliseconds = 50;

// Bytes received and not yet decoded, and what the decoder is in the middle
// of. Partial sequences and partial UTF-8 stay here from one read to the next.
struct KeyDecoder {
  static constexpr int capacity = 64;
  uint8_t bytes[capacity];
  int length = 0;
  // Inside a control string (ESC ] ... BEL / ESC \) or an overlong control
  // sequence: everything up to its end is thrown away as it arrives.
  enum class Skipping : uint8_t { nothing, controlString, controlSequence } skipping = Skipping::nothing;
  // A cursor position report (ESC [ row ; column R) is awaited: the next
  // sequence of the shape ESC [ ... R, however malformed, is taken whole as
  // the answer instead of as Shift/Ctrl-F3 or typed text.
  bool awaitingCursorReport = false;
  int reportedRow = 0;  // the answer, 0 until one came or when it was malformed
  int reportedColumn = 0;
};

enum class Decoded : uint8_t {
  key,       // a key is out
  needMore,  // what is held may be the start of a sequence: read more, or
             // call again with timedOut once the Esc timeout has passed
  empty,     // nothing held
};

// Room left for feedDecoder.
inline int decoderSpace(const KeyDecoder& d) { return KeyDecoder::capacity - d.length; }

// Appends received bytes; at most decoderSpace of them are taken. Returns
// how many were.
int feedDecoder(KeyDecoder& d, const uint8_t* bytes, int count);

// Takes the next key from what is held. timedOut: nothing arrived for the
// Esc timeout since the last byte, so a partial sequence is resolved now (a
// lone Esc is the Esc key, the rest is dropped) and needMore never comes.
// Unknown and malformed sequences, characters without a code page 437 code
// and malformed UTF-8 are consumed silently.
Decoded decodeKey(KeyDecoder& d, bool timedOut, Key& key);

// Forgets every byte held (not the awaited cursor report).
void clearDecoder(KeyDecoder& d);

}  // namespace console
