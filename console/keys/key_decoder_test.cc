/*
 * Feeds strings of terminal bytes to the key decoder and compares the keys taken out with a
 * written list. A table of cases runs twice through decodeAll, once in reads as large as the
 * decoder's buffer and once a byte at a time, so a sequence must decode alike however it is split.
 * The single tests after the table call feedDecoder and decodeKey by hand, because there the
 * answer between two reads matters: waiting, timing out, taking a cursor report, clearing. The
 * last one sends random bytes. No decoder is shared between tests.
 */
#include "console/keys/key_decoder.h"

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/keys/keys.h"

namespace console {

// Stands in console and not in the unnamed namespace below: comparing two vectors of Key looks the
// operator up through the namespace of Key, which would not find it there.
bool operator==(const Key& a, const Key& b) { return a.code == b.code && a.scan == b.scan; }
// The casts to int make the codes print as numbers, since a uint8_t prints as a character. The
// stream is set back to decimal because it goes on being used by the caller.
std::ostream& operator<<(std::ostream& os, const Key& k) {
  return k.code == 0 ? os << "ext 0x" << std::hex << int(k.scan) << std::dec : os << "code " << int(k.code);
}

namespace {

// C builds an ordinary key and E a scan key, so expected lists keep the rule that one of the two
// fields is 0.
Key C(uint8_t code) { return {code, 0}; }
Key E(uint8_t scan) { return {0, scan}; }

// Decodes bytes as a terminal would deliver them: in reads of chunk bytes,
// with every key taken out after each read, and the Esc timeout passing at
// the end.
std::vector<Key> decodeAll(std::string_view bytes, size_t chunk = KeyDecoder::capacity) {
  // Lives for the whole string, so a sequence begun in one read can end in a later one.
  KeyDecoder d;
  std::vector<Key> keys;
  Key k;
  // Stops at needMore as well as at empty. With timedOut set needMore never comes, so that call
  // runs until nothing is held.
  auto drain = [&](bool timedOut) {
    while (decodeKey(d, timedOut, k) == Decoded::key) keys.push_back(k);
  };
  size_t at = 0;
  while (at < bytes.size()) {
    // The read is also limited to the space left, as feedDecoder takes no more than that; at then
    // moves by just the bytes taken. The 504 bytes of the long OSC case need at least 8 reads of
    // 64. The loop moves on only if each drain leaves some space.
    size_t n = std::min({chunk, bytes.size() - at, static_cast<size_t>(decoderSpace(d))});
    feedDecoder(d, reinterpret_cast<const uint8_t*>(bytes.data() + at), static_cast<int>(n));
    at += n;
    drain(false);
  }
  // Only here does a lone Esc become a key: until now it could still have been the start of a
  // sequence.
  drain(true);
  // EXPECT and not ASSERT, since an ASSERT returns without a value and so works only in a void
  // function.
  EXPECT_EQ(d.length, 0) << "bytes left behind after the timeout";
  return keys;
}

// An empty key list means that the bytes must give nothing. The bytes are a std::string so that a
// NUL can be among them, but then the length has to be given, as in the Ctrl-Space case. Some
// literals are split, such as "\xc3" "a", because a hex escape would otherwise take the following
// letter as another digit.
struct KeyCase {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

// GoogleTest prints a failing parameter with this, so the report shows the label of the case.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.what; }

// clang-format off
const KeyCase keyCases[] = {
    // Ordinary keys.
    {"letters and digits", "aZ7 ", {C('a'), C('Z'), C('7'), C(' ')}},
    {"Enter, Tab", "\r\t", {C(keys::enter), C(keys::tab)}},
    {"Backspace as DEL or BS", std::string("\x7f\x08"), {C(keys::backspace), C(keys::backspace)}},
    {"Ctrl letters", "\x01\x04\x06\x13\x11\x1a", {C(keys::ctrlA), C(keys::ctrlD), C(keys::ctrlF), C(keys::ctrlS), C(17), C(keys::ctrlZ)}},
    {"Ctrl-backslash reaches the program", "\x1c", {C(28)}},
    {"NUL (Ctrl-Space) is the PC's NUL key", std::string("\0a", 2), {E(keys::scan::nul), C('a')}},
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
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk\x1bOX", {C(keys::enter), C('0'), C('9'), C('+'), C('=')}},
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
    // Alt with a letter, a digit, '-', '=' and the enhanced keyboard's punctuation.
    {"Alt letters, either case", "\x1bq\x1bQ\x1bm\x1bx\x1bX\x1bp\x1bP\x1bo", {E(0x10), E(0x10), E(0x32), E(0x2D), E(0x2D), E(0x19), E(0x19), E(0x18)}},
    {"Alt digits, minus, equals", "\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=", {E(0x78), E(0x80), E(0x81), E(0x82), E(0x83)}},
    // Alt-[ and Alt-] start sequences: only alone (below) can they be told apart.
    {"Alt punctuation", "\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/",
     {E(0x27), E(0x28), E(0x29), E(0x2B), E(0x33), E(0x34), E(0x35)}},
    {"Alt with a key the PC has no code for: nothing", "\x1b!\x1b~a", {C('a')}},
    {"Alt-Enter, Alt-Backspace as DEL or BS, Alt-Tab", "\x1b\r\x1b\x7f\x1b\x08\x1b\t",
     {E(keys::scan::altEnter), E(keys::scan::altBackspace), E(keys::scan::altBackspace), E(keys::scan::altTab)}},
    // Esc alone and before other keys.
    {"lone Esc after the timeout", "\x1b", {C(keys::esc)}},
    {"two Escs", "\x1b\x1b", {C(keys::esc), C(keys::esc)}},
    {"Esc then an umlaut", "\x1b\xc3\xa4", {C(keys::esc), C(0x84)}},
    {"Alt-O alone after the timeout", "\x1bO", {E(0x18)}},
    {"Alt-[ alone after the timeout", "\x1b[", {E(0x1A)}},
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
    {"CSI cut off by a control byte, which counts", "\x1b[12\r", {C(keys::enter)}},
    {"Linux console prefix with an unknown final", "\x1b[[Zq", {C('q')}},
    {"mixed", "ab\x1b[Ac\xc3\xa4\x1bOP\r", {C('a'), C('b'), E(0x48), C('c'), C(0x84), E(0x3B), C(keys::enter)}},
};
// clang-format on

class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

// Two cases are longer than the 64 bytes of the buffer, the overlong CSI and the long OSC, and
// still arrive in several reads here.
TEST_P(KeyDecoding, InOneRead) { EXPECT_EQ(decodeAll(GetParam().bytes), GetParam().keys); }

// Puts a read boundary at every position, inside UTF-8 characters and escape sequences too. The
// timeout passes only after the last byte, so the keys must be the same as in larger reads.
TEST_P(KeyDecoding, ByteByByte) { EXPECT_EQ(decodeAll(GetParam().bytes, 1), GetParam().keys); }

// No name generator is given, so the tests are numbered by position in the table: a row put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Families, KeyDecoding, ::testing::ValuesIn(keyCases));

// Fails when the decoder has no room for all the bytes. The ASSERT leaves only this function, so
// the calling test runs on after such a failure.
void feed(KeyDecoder& d, std::string_view bytes) {
  ASSERT_EQ(feedDecoder(d, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())),
            static_cast<int>(bytes.size()));
}

TEST(KeyDecoder, EscWaitsForTheTimeoutUnlessTheSequenceComes) {
  KeyDecoder d;
  Key k;
  feed(d, "\x1b");
  // Without the timeout an Esc at the end of the input is held back, not given out.
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  feed(d, "[");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  feed(d, "1;5");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  feed(d, "C");
  // ESC [ 1 ; 5 C is now complete: C is the Right key and 5 is 1 + Ctrl 4, hence scan code 0x74.
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, E(0x74));
  EXPECT_EQ(decodeKey(d, false, k), Decoded::empty);

  feed(d, "\x1b");
  // The same single byte as at the start, but with the timeout passed it is the Esc key.
  ASSERT_EQ(decodeKey(d, true, k), Decoded::key);
  EXPECT_EQ(k, C(keys::esc));
  EXPECT_EQ(decodeKey(d, true, k), Decoded::empty);
}

TEST(KeyDecoder, PartialUtf8WaitsForItsRest) {
  KeyDecoder d;
  Key k;
  // The first two bytes of U+2557. The third, 0x97, adds the low six bits 0x17: 0x2000 + 0x540 +
  // 0x17 = 0x2557, which is 0xBB in code page 437.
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
  // The timeout drops the string that was begun and gives no key, unlike Alt-[ alone in the table,
  // which gives 0x1A.
  EXPECT_EQ(decodeKey(d, true, k), Decoded::empty);
  feed(d, "a");
  // Were the decoder still inside the control string, this letter would be thrown away as part of
  // it.
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, C('a'));
}

TEST(KeyDecoder, AwaitedCursorReportIsNoKey) {
  KeyDecoder d;
  // Set by hand here; the decoder only sees the flag, not who asked for the report.
  d.awaitingCursorReport = true;
  Key k;
  std::vector<Key> keys;
  // The report lies between two letters in one read, so decodeKey has to pass over it and return
  // the b in the same loop.
  feed(d, "a\x1b[12;40Rb");
  while (decodeKey(d, false, k) == Decoded::key) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<Key>{C('a'), C('b')}));
  EXPECT_EQ(d.reportedRow, 12);
  EXPECT_EQ(d.reportedColumn, 40);
  // The decoder clears the flag itself: it covers one report only.
  EXPECT_FALSE(d.awaitingCursorReport);
  // Once answered, the same form is Shift-F3 again.
  feed(d, "\x1b[1;2R");
  // R is F3 and the parameter 2 is 1 + Shift 1, hence 0x56.
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, E(0x56));
}

// Any answer of the shape ESC [ ... R is taken whole while one is owed,
// however malformed, in one read or byte by byte: none of it is a key, and
// only a well-formed one gives a position. Keys around it stay keys.
TEST(KeyDecoder, AwaitedCursorReportIsTakenWholeHoweverMalformed) {
  const struct {
    const char* what;
    std::string answer;
    int row, column;  // 0: no position
  } answers[] = {
      {"well-formed", "\x1b[4;7R", 4, 7},
      {"negative", "\x1b[-1;-1R", 0, 0},
      {"one field", "\x1b[5R", 0, 0},
      {"three fields", "\x1b[1;2;3R", 0, 0},
      {"no fields", "\x1b[R", 0, 0},
      {"a private marker", "\x1b[?4;7R", 0, 0},
      {"blanks and signs", "\x1b[ +4;*7R", 0, 0},
  };
  for (const auto& a : answers) {
    // A chunk of 64 holds the longest input, 14 bytes, in one read; a chunk of 1 checks that the
    // flag still holds while the report is incomplete.
    for (int chunk : {KeyDecoder::capacity, 1}) {
      SCOPED_TRACE(std::string(a.what) + (chunk == 1 ? ", byte by byte" : ""));
      // A new decoder for each run, so a position from the well-formed answer cannot be left over
      // in a malformed one.
      KeyDecoder d;
      d.awaitingCursorReport = true;
      // The b directly after the R shows that no byte too many is taken, and the Up key that
      // sequences decode normally afterwards.
      const std::string bytes = "a" + a.answer + "b\x1b[A";
      std::vector<Key> keys;
      Key k;
      for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(chunk)) {
        feedDecoder(d, reinterpret_cast<const uint8_t*>(bytes.data() + at),
                    static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), bytes.size() - at)));
        while (decodeKey(d, false, k) == Decoded::key) keys.push_back(k);
      }
      EXPECT_EQ(keys, (std::vector<Key>{C('a'), C('b'), E(0x48)}));
      // A malformed answer uses up the wait too; otherwise the next real Shift-F3 would be taken
      // for the report.
      EXPECT_FALSE(d.awaitingCursorReport);
      EXPECT_EQ(d.reportedRow, a.row);
      EXPECT_EQ(d.reportedColumn, a.column);
    }
  }
}

TEST(KeyDecoder, ClearForgetsPartialSequences) {
  KeyDecoder d;
  Key k;
  feed(d, "\x1b[1;");
  EXPECT_EQ(decodeKey(d, false, k), Decoded::needMore);
  // Without this the A below could end the held ESC [ 1 ; and come out as the Up key.
  clearDecoder(d);
  feed(d, "A");
  ASSERT_EQ(decodeKey(d, false, k), Decoded::key);
  EXPECT_EQ(k, C('A'));
}

TEST(KeyDecoder, GarbageNeverCrashesNorStallsTheKeyboard) {
  // Bytes weighted toward what builds sequences.
  const std::string alphabet = std::string("\x1b\x1b\x1b[[[O]^_;;0123456789~$^@ABCDHFPQRSZa\x07\\\r\x7f") + '\0' +
                               "\x80\xbf\xc3\xe2\xf0\xff\x9b";
  // The seed alone decides the bytes, and failures name it, so a run can be repeated with the same
  // standard library; the distribution below may differ between libraries.
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    KeyDecoder d;
    Key k;
    for (int round = 0; round < 50; ++round) {
      uint8_t chunk[KeyDecoder::capacity];
      int n = std::uniform_int_distribution<int>(1, KeyDecoder::capacity)(rng);
      // One byte in four may have any value; the others come from the alphabet, where Esc and [
      // stand three times each so that sequences start often. Its NUL is appended separately
      // because a literal would end there.
      for (int i = 0; i < n; ++i)
        chunk[i] =
            rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
      // May take fewer than n bytes when a partial sequence is held. The rest is lost, which does
      // no harm with random input.
      feedDecoder(d, chunk, n);
      const bool timedOut = rng() % 3 == 0;
      while (decodeKey(d, timedOut, k) == Decoded::key) {
        // Code and scan both 0 name no key; even the NUL character has the scan code 0x03.
        ASSERT_TRUE(k.code != 0 || k.scan != 0) << "seed " << seed;
      }
      ASSERT_GE(d.length, 0);
      ASSERT_LE(d.length, KeyDecoder::capacity);
      // Only a drain without the timeout can end in needMore, and then there must be room for at
      // least one more byte.
      if (!timedOut) {
        ASSERT_GT(decoderSpace(d), 0) << "a full buffer that waits for more can never finish";
      }
    }
    // Resolves whatever the last round left, so that the z below cannot become the end of a
    // sequence or part of a string.
    while (decodeKey(d, true, k) == Decoded::key) {
    }
    feed(d, "z");
    // A decoder still skipping or holding bytes would swallow the z or ask for more.
    ASSERT_EQ(decodeKey(d, false, k), Decoded::key) << "seed " << seed;
    EXPECT_EQ(k, C('z')) << "seed " << seed;
  }
}

}  // namespace
}  // namespace console
