/*
 * Checks the key decoder by feeding it byte strings, whole and in pieces, and comparing the keys
 * that come out. The renderer is checked mainly by replaying its bytes on a small model terminal,
 * whose grid and cursor are then compared with the screen. Between renders a TerminalView carries
 * what the renderer believes is displayed, so the model has to receive each output in order, and
 * what a test does to the model alone has to be told to the view. Some tests also compare exact
 * bytes or output size, since a wasteful repaint would still look right on the model. The plain
 * line output is compared as text.
 */
#include "console/terminal_posix.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "console/screen.h"

namespace console {

// Both operators stand in namespace console, outside the unnamed namespace below, because
// argument-dependent lookup for Key searches console and doesn't follow the unnamed namespace's
// implicit using-directive. Vector comparison and the test library's printing rely on that lookup.
bool operator==(const Key& a, const Key& b) { return a.code == b.code && a.scan == b.scan; }
// A code of 0 marks an extended key, which is told apart by its scan code. The int conversions
// matter: a uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& os, const Key& k) {
  return k.code == 0 ? os << "ext 0x" << std::hex << int(k.scan) << std::dec : os << "code " << int(k.code);
}

namespace {

// --- Key decoder ----------------------------------------------------------------

Key C(uint8_t code) { return {code, 0}; }
// An extended key: code 0 and the scan code, the counterpart of C, which sets the code and leaves
// the scan at 0.
Key E(uint8_t scan) { return {0, scan}; }

// Decodes bytes as a terminal would deliver them: in reads of chunk bytes,
// with every key taken out after each read, and the Esc timeout passing at
// the end.
std::vector<Key> decodeAll(std::string_view bytes, size_t chunk = KeyDecoder::capacity) {
  // One decoder lives through all the reads, so a sequence split between two chunks has to be
  // completed from what it held.
  KeyDecoder d;
  std::vector<Key> keys;
  Key k;
  // Takes keys until the decoder answers needMore or empty. Both end the loop, so a partial
  // sequence stays held for the next read.
  auto drain = [&](bool timedOut) {
    while (decodeKey(d, timedOut, k) == Decoded::key) keys.push_back(k);
  };
  size_t at = 0;
  while (at < bytes.size()) {
    // The read is also capped by the room left, so no byte is refused. The loop advances only if
    // draining has left some room: with a full buffer n would be 0 and at would stand still.
    size_t n = std::min({chunk, bytes.size() - at, static_cast<size_t>(decoderSpace(d))});
    feedDecoder(d, reinterpret_cast<const uint8_t*>(bytes.data() + at), static_cast<int>(n));
    at += n;
    drain(false);
  }
  // Resolves what is still partial: a held Esc comes out as code 27, while a held ESC [ yields
  // nothing.
  drain(true);
  EXPECT_EQ(d.length, 0) << "bytes left behind after the timeout";
  return keys;
}

// One input and the keys it must give. The bytes are a std::string so that a case can contain NUL,
// provided its length is passed, as in std::string("\0a", 2).
struct KeyCase {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

// Makes a failing case show its description in the test output.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.what; }

// In the modified sequences the parameter is 1 plus a bit mask: Shift 1, Alt 2, Ctrl 4, Meta 8. So
// 5 is Ctrl, and 7 is 1 + 2 + 4, Alt with Ctrl, where Alt wins. Some literals are split, as in
// "\x1b" "1", because a hex escape swallows all hex digits that follow it. An empty key list means
// that the input is consumed without a key.
const KeyCase keyCases[] = {
    // Ordinary keys.
    {"letters and digits", "aZ7 ", {C('a'), C('Z'), C('7'), C(' ')}},
    {"Enter, Tab", "\r\t", {C(13), C(9)}},
    {"Backspace as DEL or BS", std::string("\x7f\x08"), {C(8), C(8)}},
    {"Ctrl letters", "\x01\x04\x06\x13\x11\x1a", {C(1), C(4), C(6), C(19), C(17), C(26)}},
    {"Ctrl-backslash reaches the program", "\x1c", {C(28)}},
    {"NUL is no key", std::string("\0a", 2), {C('a')}},
    // UTF-8.
    {"umlauts", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9c\xc3\x9f", {C(0x84), C(0x94), C(0x81), C(0x9A), C(0xE1)}},
    {"box drawing and Greek", "\xe2\x95\x94\xcf\x80", {C(0xC9), C(0xE3)}},
    {"no code page 437 code: ignored", "\xe2\x82\xac" "a\xf0\x9f\x98\x80", {C('a')}},
    {"the glyph of a control byte is no control key", "\xe2\x98\xba", {}},
    {"lead byte cut off by ASCII", "\xc3" "a", {C('a')}},
    {"three-byte sequence cut off", "\xe2\x82" "x", {C('x')}},
    {"stray continuation bytes", "\x80\xbf" "b", {C('b')}},
    {"overlong and surrogate forms", "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80" "c", {C('c')}},
    {"bytes that never lead", "\xf8\xff\xfe" "d", {C('d')}},
    // xterm and VTE, CSI and SS3.
    {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {E(0x48), E(0x50), E(0x4D), E(0x4B)}},
    {"application cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", {E(0x48), E(0x50), E(0x4D), E(0x4B)}},
    {"Home and End", "\x1b[H\x1b[F\x1bOH\x1bOF", {E(0x47), E(0x4F), E(0x47), E(0x4F)}},
    {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {E(0x3B), E(0x3C), E(0x3D), E(0x3E)}},
    {"F5-F12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {E(0x3F), E(0x40), E(0x41), E(0x42), E(0x43), E(0x44), E(0x85), E(0x86)}},
    {"Insert Delete PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {E(0x52), E(0x53), E(0x49), E(0x51)}},
    {"Shift-F1, Shift-F5, Shift-F10, Shift-F11, Shift-F12",
     "\x1b[1;2P\x1b[15;2~\x1b[21;2~\x1b[23;2~\x1b[24;2~",
     {E(0x54), E(0x58), E(0x5D), E(0x87), E(0x88)}},
    {"Ctrl-F1, Ctrl-F10, Ctrl-F11, Ctrl-F12", "\x1b[1;5P\x1b[21;5~\x1b[23;5~\x1b[24;5~",
     {E(0x5E), E(0x67), E(0x89), E(0x8A)}},
    {"Alt-F1, Alt-F4, Alt-F10, Alt-F11, Alt-F12", "\x1b[1;3P\x1b[1;3S\x1b[21;3~\x1b[23;3~\x1b[24;3~",
     {E(0x68), E(0x6B), E(0x71), E(0x8B), E(0x8C)}},
    {"SS3 with a modifier", "\x1bO2P\x1bO5Q", {E(0x54), E(0x5F)}},
    {"Shift keeps the cursor keys' codes", "\x1b[1;2A\x1b[1;2H\x1b[5;2~\x1b[3;2~", {E(0x48), E(0x47), E(0x49), E(0x53)}},
    {"Ctrl cursor keys",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~",
     {E(0x73), E(0x74), E(0x75), E(0x76), E(0x77), E(0x84), E(0x8D), E(0x91), E(0x92), E(0x93)}},
    {"Alt cursor keys",
     "\x1b[1;3H\x1b[1;3A\x1b[5;3~\x1b[1;3D\x1b[1;3C\x1b[1;3F\x1b[1;3B\x1b[6;3~\x1b[2;3~\x1b[3;3~",
     {E(0x97), E(0x98), E(0x99), E(0x9B), E(0x9D), E(0x9F), E(0xA0), E(0xA1), E(0xA2), E(0xA3)}},
    {"Alt wins over Ctrl over Shift; Meta counts as Alt", "\x1b[1;7A\x1b[1;6P\x1b[1;9B",
     {E(0x98), E(0x5E), E(0xA0)}},
    {"Shift-Tab", "\x1b[Z", {E(0x0F)}},
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk\x1bOX", {C(13), C('0'), C('9'), C('+'), C('=')}},
    // tmux, screen, the Linux console.
    {"Home and End as 1~ and 4~", "\x1b[1~\x1b[4~", {E(0x47), E(0x4F)}},
    {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {E(0x3B), E(0x3C), E(0x3D), E(0x3E), E(0x3F)}},
    {"Linux console Pause and keypad 5: nothing", "\x1b[P\x1b[G" "a", {C('a')}},
    {"Linux console and rxvt Shift-F3..F10",
     "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
     {E(0x56), E(0x57), E(0x58), E(0x59), E(0x5A), E(0x5B), E(0x5C), E(0x5D)}},
    // rxvt.
    {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {E(0x3B), E(0x3C), E(0x3D), E(0x3E)}},
    {"rxvt Home and End", "\x1b[7~\x1b[8~", {E(0x47), E(0x4F)}},
    {"rxvt Shift with $", "\x1b[23$\x1b[24$\x1b[2$\x1b[7$", {E(0x87), E(0x88), E(0x52), E(0x47)}},
    {"rxvt Ctrl with ^ and Ctrl-Shift with @", "\x1b[11^\x1b[2^\x1b[3^\x1b[5^\x1b[8^\x1b[12@",
     {E(0x5E), E(0x92), E(0x93), E(0x84), E(0x75), E(0x5F)}},
    {"rxvt Shift and Ctrl cursor keys", "\x1b[a\x1b[d\x1bOa\x1bOb\x1bOc\x1bOd",
     {E(0x48), E(0x4B), E(0x8D), E(0x91), E(0x74), E(0x73)}},
    {"Esc prefix makes Alt", "\x1b\x1b[A\x1b\x1bOP\x1b\x1b[15~\x1b\x1b[3~", {E(0x98), E(0x68), E(0x6C), E(0xA3)}},
    // Alt with a letter, a digit, '-' and '='.
    {"Alt letters, either case", "\x1bq\x1bQ\x1bm\x1bx\x1bX\x1bp\x1bP\x1bo", {E(0x10), E(0x10), E(0x32), E(0x2D), E(0x2D), E(0x19), E(0x19), E(0x18)}},
    {"Alt digits, minus, equals", "\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=", {E(0x78), E(0x80), E(0x81), E(0x82), E(0x83)}},
    {"Alt with a key the PC has no code for: nothing", "\x1b,\x1b/a", {C('a')}},
    // Esc alone and before other keys.
    {"lone Esc after the timeout", "\x1b", {C(27)}},
    {"two Escs", "\x1b\x1b", {C(27), C(27)}},
    {"Esc then Enter", "\x1b\r", {C(27), C(13)}},
    {"Esc then an umlaut", "\x1b\xc3\xa4", {C(27), C(0x84)}},
    {"Alt-O alone after the timeout", "\x1bO", {E(0x18)}},
    {"ESC [ alone after the timeout: nothing", "\x1b[", {}},
    // Unknown or malformed sequences are swallowed whole.
    {"device attributes report", "\x1b[?1;2c" "a", {C('a')}},
    {"bracketed paste markers", "\x1b[200~x\x1b[201~", {C('x')}},
    {"unknown key number and final", "\x1b[99~\x1b[1;2;3X\x1bOz\x1b[ q" "b", {C('b')}},
    {"focus events", "\x1b[I\x1b[O" "c", {C('c')}},
    {"OSC ended by BEL", "\x1b]0;title\x07" "a", {C('a')}},
    {"OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\" "b", {C('b')}},
    {"APC and PM strings", "\x1b_hidden\x1b\\\x1b^private\x07" "c", {C('c')}},
    {"overlong CSI", "\x1b[" + std::string(100, '1') + "m" + "c", {C('c')}},
    {"long OSC across many reads", "\x1b]" + std::string(500, 'x') + "\x07" + "d", {C('d')}},
    {"CSI cut off by a new sequence", "\x1b[1;5\x1b[A", {E(0x48)}},
    {"CSI cut off by a control byte, which counts", "\x1b[12\r", {C(13)}},
    {"Linux console prefix with an unknown final", "\x1b[[Zq", {C('q')}},
    {"mixed", "ab\x1b[Ac\xc3\xa4\x1bOP\r", {C('a'), C('b'), E(0x48), C('c'), C(0x84), E(0x3B), C(13)}},
};

// Runs the whole table through two tests that differ in the read size alone, so how the input is
// split must not change the keys.
class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, InOneRead) { EXPECT_EQ(decodeAll(GetParam().bytes), GetParam().keys); }

// With one byte per read, all proper prefixes of a sequence pass through the decoder without a
// timeout. A decoder that gave up on a prefix too early would fail here and pass in one read.
TEST_P(KeyDecoding, ByteByByte) { EXPECT_EQ(decodeAll(GetParam().bytes, 1), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(Families, KeyDecoding, ::testing::ValuesIn(keyCases));

// Feeds bytes that must all fit. The ASSERT macro needs a function returning void, and its failure
// leaves this helper without ending the calling test.
void feed(KeyDecoder& d, std::string_view bytes) {
  ASSERT_EQ(feedDecoder(d, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())),
            static_cast<int>(bytes.size()));
}

// Follows ESC [ 1;5 C through its prefixes. Parameter 5 is Ctrl, so the final C gives scan 0x74
// instead of the plain 0x4D.
TEST(KeyDecoder, EscWaitsForTheTimeoutUnlessTheSequenceComes) {
  KeyDecoder d;
  Key k;
  feed(d, "\x1b");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  feed(d, "[");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  feed(d, "1;5");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  feed(d, "C");
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, E(0x74));
  // The finished sequence has left nothing behind, so the Esc fed next starts afresh.
  EXPECT_EQ(decodeKey(d, false, k), Decoded::empty);

  feed(d, "\x1b");
  // The same single byte that gave needMore above is now a key, because timedOut is true.
  ASSERT_EQ(decodeKey(d, true, k), Decoded::key);
  EXPECT_EQ(k, C(27));
  EXPECT_EQ(decodeKey(d, true, k), Decoded::empty);
}

TEST(KeyDecoder, PartialUtf8WaitsForItsRest) {
  KeyDecoder d;
  Key k;
  // The first two bytes of E2 95 97, which is U+2557. The code page 437 code for that character is
  // 0xBB.
  feed(d, "\xe2\x95");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  feed(d, "\x97");
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, C(0xBB));  // double-line top right corner
}

TEST(KeyDecoder, StringThatStopsArrivingReleasesTheKeyboard) {
  // Alt-] typed by hand looks like the start of an OSC string.
  KeyDecoder d;
  Key k;
  feed(d, "\x1b]");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  // The timeout yields no key for the two bytes and also ends the skipping. Otherwise the
  // following a would be swallowed as part of the string.
  EXPECT_EQ(decodeKey(d, true, k), Decoded::empty);
  feed(d, "a");
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, C('a'));
}

TEST(KeyDecoder, AwaitedCursorReportIsNoKey) {
  KeyDecoder d;
  // Set by the caller before the answer arrives. The decoder clears it once it has taken a report,
  // which the test checks below.
  d.awaitingCursorReport = true;
  Key k;
  std::vector<Key> keys;
  // The report lies between two ordinary keys, so the test also shows that neither neighbour is
  // lost or moved.
  feed(d, "a\x1b[12;40Rb");
  while (decodeKey(d, false, k) == Decoded::key) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<Key>{C('a'), C('b')}));
  EXPECT_EQ(d.reportedRow, 12);
  EXPECT_EQ(d.reportedColumn, 40);
  EXPECT_FALSE(d.awaitingCursorReport);
  // Once answered, the same form is Shift-F3 again.
  feed(d, "\x1b[1;2R");
  // Parameter 2 is Shift, and the final R belongs to F3. With the flag cleared, these bytes no
  // longer change the reported position.
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, E(0x56));
}

TEST(KeyDecoder, ClearForgetsPartialSequences) {
  KeyDecoder d;
  Key k;
  feed(d, "\x1b[1;");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  // Without this the A would arrive as the final byte of the held ESC [ 1; and not as a letter.
  clearDecoder(d);
  feed(d, "A");
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, C('A'));
}

TEST(KeyDecoder, GarbageNeverCrashesNorStallsTheKeyboard) {
  // Bytes weighted toward what builds sequences.
  const std::string alphabet = std::string("\x1b\x1b\x1b[[[O]^_;;0123456789~$^@ABCDHFPQRSZa\x07\\\r\x7f", 43) +
                               "\x80\xbf\xc3\xe2\xf0\xff\x9b";
  // The seed fixes the generator's sequence, and the failure messages name it so that a failing
  // run can be repeated.
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    KeyDecoder d;
    Key k;
    for (int round = 0; round < 50; ++round) {
      uint8_t chunk[KeyDecoder::capacity];
      int n = std::uniform_int_distribution<int>(1, KeyDecoder::capacity)(rng);
      for (int i = 0; i < n; ++i)
        chunk[i] = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
      // The decoder may still hold bytes, so it can take fewer than n. The result is ignored here,
      // and bytes that don't fit are simply lost to the decoder.
      feedDecoder(d, chunk, n);
      const bool timedOut = rng() % 3 == 0;
      while (decodeKey(d, timedOut, k) == Decoded::key) {
        // A key with both fields 0 would say nothing: code 0 refers the reader to the scan code.
        ASSERT_TRUE(k.code != 0 || k.scan != 0) << "seed " << seed;
      }
      ASSERT_GE(d.length, 0);
      ASSERT_LE(d.length, KeyDecoder::capacity);
      // Reading goes on only if there is room. A decoder that answers needMore with all 64 bytes
      // in use could neither accept the rest nor produce a key.
      if (!timedOut) {
        ASSERT_GT(decoderSpace(d), 0) << "a full buffer that waits for more can never finish";
      }
    }
    // A timed-out drain must bring the decoder back to rest whatever it was in the middle of. The
    // z after it then has to come out at once, without another timeout.
    while (decodeKey(d, true, k) == Decoded::key) {
    }
    feed(d, "z");
    ASSERT_EQ(decodeKey(d, false, k), Decoded::key) << "seed " << seed;
    EXPECT_EQ(k, C('z')) << "seed " << seed;
  }
}

// --- Renderer ---------------------------------------------------------------------

// A small terminal emulator that understands exactly what the renderer may
// send, and fails the test on anything else.
struct ModelCell {
  // The defaults describe an erased cell in the terminal's own colours, where SGR 39 and 49 stand
  // for default foreground and background.
  char32_t glyph = U' ';
  int fg = 39;  // SGR colour number, or rgbFlag | rgb
  int bg = 49;
  bool blink = false;
};
// Lies just above the 24 bits of a colour, so an RGB value can't be mistaken for an SGR number.
// Black becomes 0x1000000, and 0x00001E differs from SGR 30.
constexpr int rgbFlag = 1 << 24;

// Holds the grid, cursor, scroll region and current colours that the bytes act on. Unsupported
// input is reported as a test failure and then skipped, so one run can show several.
class ModelTerminal {
 public:
  ModelTerminal(int columns, int rows, bool backColourErase)
      : columns_(columns), rows_(rows), bce_(backColourErase), bottom_(rows), grid_(rows, std::vector<ModelCell>(columns)) {}

  // Interprets one complete piece of output. Cursor, colours and region last from call to call,
  // but a partial sequence doesn't: an escape or a UTF-8 character must end within the same call.
  void feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const uint8_t c = static_cast<uint8_t>(bytes[i]);
      if (c == 0x1b) {
        i = escape(bytes, i);
      } else if (c == '\n') {
        // A line feed changes the row and keeps the column. It also drops a pending wrap, so the
        // next glyph overwrites the last column unless the cursor is moved first.
        pendingWrap_ = false;
        lineFeed();
        ++i;
      } else if (c == 0x07) {
        ++bells;
        ++i;
      } else if (c >= 0x20) {
        char32_t cp = 0;
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For C3 A4 that gives 3, and the loop then makes 3 << 6 | 0x24 = 0xE4.
        cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
        put(cp);
        i += static_cast<size_t>(len);
      } else {
        ADD_FAILURE() << "unexpected control byte " << int(c);
        ++i;
      }
    }
  }

  // Column first, both counted from 1, while the grid is indexed row first from 0.
  const ModelCell& at(int column, int row) const { return grid_[row - 1][column - 1]; }
  int cursorRow = 1, cursorColumn = 1;
  bool cursorVisible = true;
  int bells = 0;
  // Set by put for a glyph beyond column 80 or row 25 and not reset by the model. A test that
  // writes there itself has to clear it.
  bool wroteOutsideScreen = false;

 private:
  // What erasing and scrolling leave behind. With back colour erase the cell takes the current
  // colours, otherwise the default ones. A renderer that assumes the wrong kind shows up as a
  // background mismatch.
  ModelCell blank() const { return {U' ', bce_ ? fg_ : 39, bce_ ? bg_ : 49, false}; }

  void put(char32_t cp) {
    // The wrap is carried out only when another glyph arrives. Filling the last cell of the bottom
    // row therefore doesn't scroll by itself.
    if (pendingWrap_) {
      pendingWrap_ = false;
      cursorColumn = 1;
      lineFeed();
    }
    if (cursorColumn > screenColumns || cursorRow > screenRows) wroteOutsideScreen = true;
    grid_[cursorRow - 1][cursorColumn - 1] = {cp, fg_, bg_, blink_};
    // The cursor stays on the last column with the wrap pending. On an 80-column terminal it reads
    // 80 both before and after that glyph is written.
    if (cursorColumn == columns_)
      pendingWrap_ = true;
    else
      ++cursorColumn;
  }

  // Scrolls when the cursor is on the region's bottom row and otherwise moves down, stopping at
  // the terminal's last row.
  void lineFeed() {
    if (cursorRow == bottom_) {
      // Erasing row top_ shifts all later rows up by one, and inserting at bottom_ pushes those
      // below the region back. With region 1 to 25 of 40 rows, rows 26 to 40 end where they were.
      grid_.erase(grid_.begin() + (top_ - 1));
      grid_.insert(grid_.begin() + (bottom_ - 1), std::vector<ModelCell>(columns_, blank()));
    } else if (cursorRow < rows_) {
      ++cursorRow;
    }
  }

  // The mirror image of lineFeed: on the region's top row it drops the bottom row and opens a
  // blank one at the top.
  void reverseIndex() {
    if (cursorRow == top_) {
      grid_.erase(grid_.begin() + (bottom_ - 1));
      grid_.insert(grid_.begin() + (top_ - 1), std::vector<ModelCell>(columns_, blank()));
    } else if (cursorRow > 1) {
      --cursorRow;
    }
  }

  // Carries out the sequence that starts at i and returns the index just after it, from which feed
  // goes on. A sequence cut off by the end of the input fails the test and consumes the rest.
  size_t escape(std::string_view b, size_t i) {
    if (i + 1 >= b.size()) {
      ADD_FAILURE() << "Esc at the end of a frame";
      return b.size();
    }
    if (b[i + 1] == 'M') {
      reverseIndex();
      return i + 2;
    }
    if (b[i + 1] != '[') {
      ADD_FAILURE() << "unexpected escape " << b[i + 1];
      return i + 2;
    }
    size_t j = i + 2;
    bool question = j < b.size() && b[j] == '?';
    if (question) ++j;
    std::vector<int> p;
    std::string digits;
    while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';')) {
      // A semicolon closes a parameter, and an empty one counts as 0: ";5" gives 0 and 5.
      if (b[j] == ';') {
        p.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      } else {
        digits += b[j];
      }
      ++j;
    }
    // The last parameter has no semicolon after it. When there were no digits and no semicolon the
    // list stays empty, so ESC [ m reaches sgr without parameters.
    if (!digits.empty() || !p.empty()) p.push_back(digits.empty() ? 0 : std::stoi(digits));
    if (j >= b.size()) {
      ADD_FAILURE() << "sequence cut off";
      return b.size();
    }
    const char final = b[j];
    // A missing parameter and a 0 both mean the default, so ESC [1H goes to row 1, column 1.
    auto param = [&](size_t k, int otherwise) { return k < p.size() && p[k] != 0 ? p[k] : otherwise; };
    if (question) {
      if (p == std::vector<int>{25} && final == 'l')
        cursorVisible = false;
      else if (p == std::vector<int>{25} && final == 'h')
        cursorVisible = true;
      else
        ADD_FAILURE() << "unexpected private mode";
      return j + 1;
    }
    switch (final) {
      case 'H':
        // Row comes before column in the sequence. Positions past the edge are pulled back to it,
        // as terminals do.
        cursorRow = std::min(param(0, 1), rows_);
        cursorColumn = std::min(param(1, 1), columns_);
        pendingWrap_ = false;
        break;
      case 'G':
        cursorColumn = std::min(param(0, 1), columns_);
        pendingWrap_ = false;
        break;
      case 'J':
        // Only the whole-screen clear is accepted. It leaves the cursor where it was and fills
        // with blank(), so the colours in force at that moment count.
        EXPECT_EQ(param(0, 0), 2);
        for (auto& row : grid_)
          for (ModelCell& c : row) c = blank();
        break;
      case 'r':
        // Without parameters the region becomes the whole terminal again. Either form also sends
        // the cursor home, so a position known before it no longer holds.
        top_ = param(0, 1);
        bottom_ = std::min(param(1, rows_), rows_);
        cursorRow = cursorColumn = 1;
        pendingWrap_ = false;
        break;
      case 'm': sgr(p); break;
      default: ADD_FAILURE() << "unexpected final " << final;
    }
    return j + 1;
  }

  void sgr(const std::vector<int>& p) {
    if (p.empty()) {
      fg_ = 39, bg_ = 49, blink_ = false;
      return;
    }
    // Parameters act from left to right on the current state. In 0;93;44 the 0 resets first, then
    // foreground and background are set; a later 0 would undo them.
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) {
        fg_ = 39, bg_ = 49, blink_ = false;
      } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
        fg_ = v;
      } else if (v >= 40 && v <= 47) {
        bg_ = v;
      } else if (v == 5) {
        blink_ = true;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        (v == 38 ? fg_ : bg_) = rgbFlag | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
        // Steps over the 2 and the three components, and the loop's own increment passes the 38 or
        // 48. Otherwise the components would be read as attributes.
        k += 4;
      } else {
        ADD_FAILURE() << "unexpected SGR " << v;
      }
    }
  }

  int columns_, rows_;
  bool bce_;
  // First and last row of the scroll region, counted from 1 and both included.
  int top_ = 1, bottom_;
  int fg_ = 39, bg_ = 49;
  bool blink_ = false;
  // The last column has been filled and the next glyph belongs on the following row. The cursor
  // positioning sequences clear it.
  bool pendingWrap_ = false;
  std::vector<std::vector<ModelCell>> grid_;
};

// The colours a PC attribute must show in: the 16-colour SGR numbers, or the
// exact palette in 24 bits.
constexpr int ansiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// Both tables are indexed by PC colour, where bit 0 is blue, bit 1 green, bit 2 red and bit 3
// bright. ANSI swaps red and blue, so PC colour 1 is SGR 34 and PC colour 4 is SGR 31. Entry 6
// breaks the pattern with its halved green, which makes brown.
constexpr int rgbOf[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Works out a cell's look from the attribute byte, independently of the renderer.
ModelCell expectedLook(const Screen& s, const Cell& c, bool trueColour) {
  ModelCell m;
  m.glyph = cp437ToUnicode(c.character);
  // Until colours are chosen, 0x07 stands for the terminal's own colours, so 39 and 49 from
  // ModelCell remain. With other attributes the colours are explicit even then.
  if (!s.coloursChosen && c.attribute == 0x07) return m;
  // Bits 0 to 3 are the foreground, 4 to 6 the background and 7 the blink. For 0x1E that is 14 on
  // 1, giving SGR 93 and 34 + 10 = 44.
  const int fg = c.attribute & 15, bg = (c.attribute >> 4) & 7;
  m.fg = trueColour ? rgbFlag | rgbOf[fg] : ansiForeground[fg];
  m.bg = trueColour ? rgbFlag | rgbOf[bg] : ansiForeground[bg] + 10;
  m.blink = (c.attribute & 0x80) != 0;
  return m;
}

// The terminal shows the screen (its window of it), the cursor in place.
::testing::AssertionResult showsScreen(const ModelTerminal& m, const Screen& s, const TerminalView& v) {
  // Only the part that fits is compared: on 60 x 25 the first 60 columns, on 120 x 40 the 80 x 25
  // in the corner.
  const int rows = std::min(v.rows, screenRows), columns = std::min(v.columns, screenColumns);
  const int top = v.windowTop;
  // Checked before any cell, because a window that misses the cursor is wrong even if its contents
  // match.
  if (s.cursorRow < top || s.cursorRow > top + rows - 1)
    return ::testing::AssertionFailure() << "cursor row " << int(s.cursorRow) << " outside the window from " << top;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const ModelCell want = expectedLook(s, cellAt(s, c, top + r - 1), v.trueColour);
      const ModelCell& have = m.at(c, r);
      // A blank shows neither foreground nor blink, so the renderer may leave those as they are.
      // Its background is visible and has to match.
      const bool blank = want.glyph == U' ';
      if (have.glyph != want.glyph || have.bg != want.bg || (!blank && (have.fg != want.fg || have.blink != want.blink)))
        return ::testing::AssertionFailure() << "terminal cell " << c << "," << r << " shows U+" << std::hex
                                             << uint32_t(have.glyph) << " fg " << have.fg << " bg " << have.bg
                                             << ", wanted U+" << uint32_t(want.glyph) << " fg " << want.fg << " bg "
                                             << want.bg << std::dec;
    }
  }
  // Translates to terminal coordinates: screen row 25 with windowTop 2 is terminal row 24. A
  // cursor column beyond a narrow terminal is expected on its last column.
  const int cursorRow = s.cursorRow - top + 1, cursorColumn = std::min<int>(s.cursorColumn, columns);
  if (m.cursorRow != cursorRow || m.cursorColumn != cursorColumn || !m.cursorVisible)
    return ::testing::AssertionFailure() << "cursor at " << m.cursorColumn << "," << m.cursorRow << " (visible "
                                         << m.cursorVisible << "), wanted " << cursorColumn << "," << cursorRow;
  if (m.wroteOutsideScreen) return ::testing::AssertionFailure() << "wrote beyond 80 x 25";
  return ::testing::AssertionSuccess();
}

// Places the cursor and sends the text through putCharacter, so CR and LF act as controls and the
// screen may scroll. The cursor stays where the text ended.
void writeAt(Screen& s, int column, int row, std::string_view text) {
  s.cursorColumn = static_cast<uint8_t>(column);
  s.cursorRow = static_cast<uint8_t>(row);
  for (char c : text) putCharacter(s, static_cast<uint8_t>(c));
}

// The view persists from render to render within a test, so a second render sends differences from
// the first.
struct RenderFixture : ::testing::Test {
  Screen screen;
  TerminalView view;
  std::string out;

  void SetUp() override { forgetView(view); }
  std::string render() {
    // renderScreen appends, so the previous output has to go first. The latest output also stays
    // in out for tests that inspect it after the call.
    out.clear();
    renderScreen(screen, view, out);
    return out;
  }
};

TEST_F(RenderFixture, SecondPresentSendsOnlyTheChangedCells) {
  // The first render paints everything and brings the view up to date. The exact strings below
  // depend on that.
  render();
  cellAt(screen, 10, 5).character = 'Q';
  // No colour sequence appears, because the cell still has the look the terminal is already using.
  // The cursor is hidden during the drawing and put back at row 1, column 1 before it is shown.
  EXPECT_EQ(render(), "\x1b[?25l\x1b[5;10HQ\x1b[1H\x1b[?25h");

  // Neighbours go out in one run, the colour set once.
  for (int c = 20; c <= 22; ++c) cellAt(screen, c, 7) = {static_cast<uint8_t>('A' + c - 20), 0x1E};
  EXPECT_EQ(render(), "\x1b[?25l\x1b[7;20H\x1b[0;93;44mABC\x1b[1H\x1b[?25h");
  EXPECT_EQ(render(), "") << "nothing changed, nothing sent";
}

TEST_F(RenderFixture, NothingChangedSendsNothing) {
  writeAt(screen, 1, 1, "hello");
  render();
  EXPECT_EQ(render(), "");
  screen.cursorColumn = 40;
  EXPECT_EQ(render(), "\x1b[40G") << "only the cursor moves";
}

TEST_F(RenderFixture, EveryByteShowsAsItsGlyphInUtf8) {
  // Spreads the 256 values over rows 1 to 4, 64 to a row. They are set directly in the cells,
  // since putCharacter would act on control bytes.
  for (int b = 0; b < 256; ++b) cellAt(screen, 1 + b % 64, 1 + b / 64).character = static_cast<uint8_t>(b);
  ModelTerminal m(80, 25, true);
  m.feed(render());
  EXPECT_TRUE(showsScreen(m, screen, view));
  // A few by their bytes, independent of any table.
  struct {
    uint8_t byte;
    const char* utf8;
  } const samples[] = {{0x84, "\xc3\xa4"}, {0x9A, "\xc3\x9c"}, {0xC9, "\xe2\x95\x94"}, {0x01, "\xe2\x98\xba"},
                       {0x7F, "\xe2\x8c\x82"}, {0xDB, "\xe2\x96\x88"}, {0x00, " "}};
  for (const auto& sample : samples) {
    Screen one;
    TerminalView v;
    forgetView(v);
    cellAt(one, 1, 1).character = sample.byte;
    std::string bytes;
    renderScreen(one, v, bytes);
    // The glyph must follow the clear directly, as the changed cell is where drawing starts. Byte
    // 0 looks like a blank, so the clear alone is enough for it.
    EXPECT_NE(bytes.find(std::string("\x1b[2J") + (sample.byte == 0 ? "" : sample.utf8)), std::string::npos)
        << "byte " << int(sample.byte);
  }
}

// A cell's attribute, the two settings that affect its colours, and the exact SGR sequence that
// must occur in the output.
struct ColourCase {
  uint8_t attribute;
  bool coloursChosen;
  bool trueColour;
  const char* sgr;
};

TEST_F(RenderFixture, ColoursAsAnsiOrTrueColour) {
  const ColourCase cases[] = {
      {0x1E, true, false, "\x1b[0;93;44m"},    // yellow on blue
      {0x07, true, false, "\x1b[0;37;40m"},    // light grey on black, chosen
      {0x07, false, false, "\x1b[0m"},         // the starting colours: the terminal's own
      {0x17, false, false, "\x1b[0;37;44m"},   // only exactly light grey on black is default
      {0x8C, true, false, "\x1b[0;91;40;5m"},  // blinking light red
      {0x46, true, false, "\x1b[0;33;41m"},    // brown on red
      {0x78, true, false, "\x1b[0;90;47m"},    // dark grey on light grey
      {0x1E, true, true, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0x06, true, true, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},  // brown is not dark yellow
      {0x07, false, true, "\x1b[0m"},
  };
  for (const ColourCase& c : cases) {
    Screen s;
    s.coloursChosen = c.coloursChosen;
    for (auto& row : s.cells)
      for (Cell& cell : row) cell.attribute = c.attribute;
    // The rest of the screen is blank and its foreground doesn't show. One visible glyph makes the
    // foreground and blink matter.
    cellAt(s, 3, 3).character = 'X';
    TerminalView v;
    forgetView(v);
    v.trueColour = c.trueColour;
    std::string bytes;
    renderScreen(s, v, bytes);
    EXPECT_NE(bytes.find(c.sgr), std::string::npos) << "attribute " << int(c.attribute) << " gave " << bytes;
    ModelTerminal m(80, 25, true);
    m.feed(bytes);
    EXPECT_TRUE(showsScreen(m, s, v));
  }
}

TEST_F(RenderFixture, BellsAreRungOnceEach) {
  render();
  // Stands for two bells since the last render. What is sent is the difference from the count kept
  // in the view, so the next render rings none.
  screen.bellCount += 2;
  render();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\x07'), 2);
  EXPECT_EQ(render(), "");
}

// Rows that differ in every character from their neighbours, so that a row
// shown one row off costs the whole row.
void fillNumberedRows(Screen& s) {
  // Row 1 is all A, row 10 all J and row 25 all Y. Forty characters don't reach the right edge, so
  // nothing wraps or scrolls, and the cursor ends on row 25.
  for (int r = 1; r <= screenRows; ++r) writeAt(s, 1, r, std::string(40, static_cast<char>('A' + r - 1)));
}

// Scrolling: the terminal's own scroll moves what is there; only the new rows go out.
struct ScrollCase {
  // The terminal's size, and whether scrolling needs a region because there are rows below the
  // screen that must stay put.
  int columns, rows;
  bool usesRegion;
};

class Scrolling : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(Scrolling, ShiftsInsteadOfResending) {
  const ScrollCase& c = GetParam();
  Screen s;
  TerminalView v;
  v.columns = c.columns;
  v.rows = c.rows;
  forgetView(v);
  ModelTerminal m(c.columns, c.rows, true);
  s.coloursChosen = true;
  fillNumberedRows(s);
  std::string bytes;
  renderScreen(s, v, bytes);
  m.feed(bytes);
  ASSERT_TRUE(showsScreen(m, s, v));

  s.textAttribute = 0x1F;  // the new rows in another colour
  // Starting on row 25, both line feeds scroll, so the old rows move up by two and "last" lands on
  // the new bottom row.
  writeAt(s, 1, 25, "\r\n\r\nlast");
  bytes.clear();
  renderScreen(s, v, bytes);
  m.feed(bytes);
  EXPECT_TRUE(showsScreen(m, s, v));
  // The J row moves from row 10 to row 8 and is in view at all the sizes tested, so its text in
  // the output would mean that it was sent again.
  EXPECT_EQ(bytes.find("JJJ"), std::string::npos) << "a row that only moved was sent again";
  // A single numbered row costs 40 bytes, so the limit leaves no room for resending more than a
  // couple of them.
  EXPECT_LT(bytes.size(), 100u);
  EXPECT_NE(bytes.find("last"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[1;25r") != std::string::npos, c.usesRegion);
  // A region left in force would confine later scrolling on the terminal to its first 25 rows.
  if (c.usesRegion) {
    EXPECT_NE(bytes.find("\x1b[r"), std::string::npos) << "region reset";
  }
}

// The screen's exact size, a larger terminal, one a row too short and one too narrow. Only the
// larger one needs a region.
INSTANTIATE_TEST_SUITE_P(Sizes, Scrolling,
                         ::testing::Values(ScrollCase{80, 25, false}, ScrollCase{120, 40, true},
                                           ScrollCase{80, 24, false}, ScrollCase{60, 25, false}));

TEST_F(RenderFixture, TallerTerminalKeepsItsRowsBelowTheScreen) {
  view.rows = 30;
  ModelTerminal m(80, 30, true);
  render();
  m.feed(out);
  m.feed("\x1b[27;1Hbelow");  // what the user had below the screen
  // The line above was written by the test and not by the renderer, so its mark is removed before
  // the renderer is judged.
  m.wroteOutsideScreen = false;
  // The test moved the model's cursor without the renderer knowing. Zero means unknown and forces
  // absolute positioning; otherwise the next render could rely on a stale position.
  view.cursorRow = view.cursorColumn = 0;
  fillNumberedRows(screen);
  m.feed(render());
  // Three scrolls in a row: without a region the text on row 27 would move up to row 24.
  writeAt(screen, 1, 25, "\r\n\r\n\r\n");
  m.feed(render());
  EXPECT_TRUE(showsScreen(m, screen, view));
  EXPECT_EQ(m.at(1, 27).glyph, U'b');
}

TEST(WindowTop, LeastMovementThatKeepsTheCursorRow) {
  // With 24 rows and the cursor on 25, the top becomes 25 - 24 + 1 = 2. A cursor above the window
  // becomes its top, as in 16 to 12 for row 12. Ten rows from 12 reach row 21, so 21 moves nothing
  // and 22 moves the window by one.
  struct {
    int rows, previousTop, cursorRow, top;
  } const cases[] = {
      {24, 1, 25, 2}, {24, 2, 1, 1}, {24, 2, 10, 2}, {24, 1, 24, 1}, {10, 1, 25, 16},
      {10, 16, 12, 12}, {10, 12, 21, 12}, {10, 12, 22, 13}, {30, 1, 25, 1}, {25, 1, 25, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windowTopFor(c.rows, c.previousTop, c.cursorRow), c.top)
        << c.rows << " rows, top " << c.previousTop << ", cursor row " << c.cursorRow;
}

TEST_F(RenderFixture, SmallerTerminalFollowsTheCursor) {
  view.rows = 24;
  ModelTerminal m(80, 24, true);
  fillNumberedRows(screen);  // leaves the cursor on row 25
  m.feed(render());
  EXPECT_EQ(view.windowTop, 2);
  EXPECT_TRUE(showsScreen(m, screen, view));

  // Row 1 is just above the window, so the terminal has to scroll down by one and receive that
  // row, which is 40 characters.
  screen.cursorRow = 1;
  m.feed(render());
  EXPECT_EQ(view.windowTop, 1);
  EXPECT_TRUE(showsScreen(m, screen, view));
  EXPECT_LT(out.size(), 100u) << "moving the window by one row resent the rest";
}

// Whatever happens to the screen between presents, the terminal ends up
// showing it: random writes, colours, cursor moves, clears and scrolls, on
// terminals of several sizes, with and without back colour erase.
struct Geometry {
  // The terminal's size and the two settings copied into the view. The model gets the same
  // backColourErase, since the renderer's assumption has to agree with the terminal.
  int columns, rows;
  bool backColourErase, trueColour;
};

std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << g.columns << "x" << g.rows << (g.backColourErase ? " bce" : "") << (g.trueColour ? " truecolour" : "");
}

class RenderAgreement : public ::testing::TestWithParam<Geometry> {};

// Makes one random change. Of ten equal chances, four write text, two move the cursor, one sets
// colours, one may clear and two scroll.
void changeScreen(Screen& s, std::mt19937& rng) {
  // Gives 0 to n - 1. Taking the remainder directly keeps the changes for a seed the same with any
  // standard library, which a distribution object wouldn't promise.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  switch (pick(10)) {
    case 0: case 1: case 2: case 3: {
      int n = 1 + pick(120);
      for (int i = 0; i < n; ++i) {
        int k = pick(20);
        // Of twenty values, 0 to 3 give line feed, carriage return, backspace and bell, 4 to 7 any
        // byte, and the remaining twelve a printable character from 0x20 to 0x7E.
        uint8_t b = k == 0 ? '\n' : k == 1 ? '\r' : k == 2 ? 8 : k == 3 ? 7 : k < 8 ? static_cast<uint8_t>(pick(256))
                                                                               : static_cast<uint8_t>(' ' + pick(95));
        putCharacter(s, b);
      }
      break;
    }
    case 4: case 5:
      s.cursorColumn = static_cast<uint8_t>(1 + pick(screenColumns));
      s.cursorRow = static_cast<uint8_t>(1 + pick(screenRows));
      break;
    case 6:
      s.textAttribute = static_cast<uint8_t>(pick(256));
      // Not set back to false afterwards, so a run can pass from the terminal's own colours to
      // explicit ones once.
      if (pick(3) == 0) s.coloursChosen = true;
      break;
    case 7:
      if (pick(3) == 0) clearCells(s);
      break;
    default: {
      // On the bottom row each line feed scrolls. One time in four there are 20 to 39 of them,
      // which can push out all 25 rows between two renders.
      s.cursorRow = screenRows;
      int n = pick(4) == 0 ? 20 + pick(20) : 1 + pick(3);
      for (int i = 0; i < n; ++i) {
        for (int k = pick(30); k > 0; --k) putCharacter(s, static_cast<uint8_t>('a' + pick(26)));
        putCharacter(s, '\r');
        putCharacter(s, '\n');
      }
    }
  }
}

TEST_P(RenderAgreement, TerminalShowsTheScreenAfterEveryPresent) {
  const Geometry& g = GetParam();
  for (unsigned seed = 1; seed <= 25; ++seed) {
    std::mt19937 rng(seed);
    Screen s;
    TerminalView v;
    v.columns = g.columns;
    v.rows = g.rows;
    v.backColourErase = g.backColourErase;
    v.trueColour = g.trueColour;
    forgetView(v);
    ModelTerminal m(g.columns, g.rows, g.backColourErase);
    for (int step = 0; step < 120; ++step) {
      // One to three changes pile up before a render, so clears, scrolls and writes also have to
      // come out right in combination.
      for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) changeScreen(s, rng);
      std::string bytes;
      renderScreen(s, v, bytes);
      m.feed(bytes);
      ASSERT_TRUE(showsScreen(m, s, v)) << "seed " << seed << ", step " << step;
      if (step % 40 == 39) {
        forgetView(v);  // as after a resize or a return from a suspend
        // Leaves the model with foreground 95 on background 42, which the renderer can't know. The
        // next render has to set its own look before clearing, or with back colour erase the
        // cleared cells would turn green.
        m.feed("\x1b[0;95;42m");
      }
    }
  }
}

// Covers the exact size, larger, one row short, much smaller, and narrow but tall, with both erase
// behaviours and both colour modes represented.
INSTANTIATE_TEST_SUITE_P(Sizes, RenderAgreement,
                         ::testing::Values(Geometry{80, 25, true, false}, Geometry{80, 25, false, true},
                                           Geometry{132, 43, true, false}, Geometry{132, 43, false, false},
                                           Geometry{80, 24, true, false}, Geometry{80, 24, false, false},
                                           Geometry{50, 10, true, true}, Geometry{40, 30, false, false}));

// --- Plain lines ----------------------------------------------------------------------

TEST(PlainLines, RowsAreWrittenWhenTheyLeaveTheScreen) {
  Screen before;
  writeAt(before, 1, 1, "first   ");
  writeAt(before, 1, 2, "Z\x84hler");
  // A copy keeps the scroll and clear counters equal, so what happens to it afterwards can be
  // measured against before.
  Screen after = before;
  std::string out;
  renderLeavingRows(before, after, out);
  EXPECT_EQ(out, "") << "nothing left the screen";

  scrollUp(after);
  scrollUp(after);
  // Two scrolls push out rows 1 and 2, whose text is taken from before. The trailing blanks of
  // "first" are dropped and 0x84 comes out as UTF-8.
  renderLeavingRows(before, after, out);
  EXPECT_EQ(out, "first\nZ\xc3\xa4hler\n");
}

TEST(PlainLines, ClearWritesTheRowsUpToTheLastWithText) {
  Screen before;
  writeAt(before, 1, 1, "a");
  writeAt(before, 5, 3, "c\x01");
  Screen after = before;
  clearCells(after);
  std::string out;
  renderLeavingRows(before, after, out);
  // The empty row 2 is kept as an empty line and the leading blanks of row 3 stay, so the layout
  // survives. The blank rows below row 3 are not written.
  EXPECT_EQ(out, "a\n\n    c\xe2\x98\xba\n");
}

TEST(PlainLines, EndWritesWhatIsLeftDownToTheCursor) {
  // In the last case the cursor is on row 4, past column 1, so the blank rows 3 and 4 each add an
  // empty line after "two".
  struct {
    int cursorColumn, cursorRow;
    const char* out;
  } const cases[] = {
      {1, 3, "one\ntwo\n"},        // the cursor at the start of the next row adds nothing
      {4, 2, "one\ntwo\n"},
      {3, 4, "one\ntwo\n\n\n"},    // the cursor after text (a prompt's blanks) keeps its row
  };
  for (const auto& c : cases) {
    Screen s;
    writeAt(s, 1, 1, "one\r\ntwo");
    // Placed by hand after the text was written, so that the cursor's position varies while the
    // text stays the same.
    s.cursorColumn = static_cast<uint8_t>(c.cursorColumn);
    s.cursorRow = static_cast<uint8_t>(c.cursorRow);
    std::string out;
    renderRemainingRows(s, out);
    EXPECT_EQ(out, c.out) << c.cursorColumn << "," << c.cursorRow;
  }
}

}  // namespace
}  // namespace console
