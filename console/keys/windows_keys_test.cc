/*
 * Checks the mapping of Windows console key events to PC keys in two ways. The agreement tests
 * build an event and the bytes a terminal sends for the same key, run the first through
 * keyOfConsoleEvent and the second through the key decoder, and require equal keys. The table of
 * events between them compares with fixed codes instead, and also lists events that must give no
 * key. Events are filled in as plain numbers, so nothing here needs a console.
 */
#include "console/keys/windows_keys.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/keys/key_decoder.h"

namespace console {
namespace {

// A named function in the unnamed namespace, because key_decoder_test.cc defines operator== for
// Key in console itself; a second definition there would clash if both were linked into one
// program.
bool same(const Key& a, const Key& b) { return a.code == b.code && a.scan == b.scan; }
// to_string takes the codes as integers, so a scan code shows in decimal: F1, 0x3B, reads "ext
// 59".
std::string describe(const Key& k) {
  return k.code == 0 ? "ext " + std::to_string(k.scan) : "code " + std::to_string(k.code);
}

// The left-hand Ctrl and Alt stand for the modifiers in general; cases about the right-hand keys
// name those bits themselves.
constexpr uint32_t shift = controlKey::shift, ctrl = controlKey::leftCtrl, alt = controlKey::leftAlt;

// The scan code stays 0, as keyOfConsoleEvent does not read it.
ConsoleKeyEvent down(uint16_t vk, char16_t character = 0, uint32_t controlKeys = 0) {
  ConsoleKeyEvent e;
  e.virtualKey = vk;
  e.character = character;
  e.controlKeys = controlKeys;
  return e;
}

// What the key decoder makes of what a terminal sends.
std::vector<Key> decoded(std::string_view bytes) {
  // All bytes go in with one call, so a sequence must fit the decoder's 64 bytes. The timeout
  // counts as passed from the start, which is right only because nothing more will come.
  KeyDecoder d;
  feedDecoder(d, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  std::vector<Key> keys;
  Key k;
  while (decodeKey(d, true, k) == Decoded::key) keys.push_back(k);
  return keys;
}

// The xterm modifier parameter: 1 + Shift 1 | Alt 2 | Ctrl 4.
int xtermModifier(uint32_t controlKeys) {
  // Alt with Ctrl gives 1 + 2 + 4 = 7. Either side of the keyboard would do for xterm, but only
  // the left-hand bits are looked at here.
  return 1 + ((controlKeys & shift) ? 1 : 0) + ((controlKeys & alt) ? 2 : 0) + ((controlKeys & ctrl) ? 4 : 0);
}

// The sequence is kept without its Esc. F1 to F4 have the SS3 form, such as "OP".
struct NamedKey {
  const char* name;
  uint16_t vk;
  std::string csi;  // the xterm sequence without modifier: "[15~" or "[A"
};

// Every scan key of the tables, with each modifier, gives on Windows what
// it gives on a terminal.
TEST(WindowsKeys, FunctionAndCursorKeysAgreeWithTheTerminal) {
  // clang-format off
  const NamedKey named[] = {
      {"F1", 0x70, "OP"}, {"F2", 0x71, "OQ"}, {"F3", 0x72, "OR"}, {"F4", 0x73, "OS"},
      {"F5", 0x74, "[15~"}, {"F6", 0x75, "[17~"}, {"F7", 0x76, "[18~"}, {"F8", 0x77, "[19~"},
      {"F9", 0x78, "[20~"}, {"F10", 0x79, "[21~"}, {"F11", 0x7A, "[23~"}, {"F12", 0x7B, "[24~"},
      {"Up", 0x26, "[A"}, {"Down", 0x28, "[B"}, {"Right", 0x27, "[C"}, {"Left", 0x25, "[D"},
      {"Home", 0x24, "[H"}, {"End", 0x23, "[F"}, {"Insert", 0x2D, "[2~"}, {"Delete", 0x2E, "[3~"},
      {"PageUp", 0x21, "[5~"}, {"PageDown", 0x22, "[6~"},
  };
  // clang-format on
  for (const NamedKey& n : named) {
    // The two pairs check the order of precedence, Ctrl over Shift and Alt over Ctrl. The events
    // carry no character, so Alt with Ctrl is not taken for AltGr.
    for (uint32_t modifiers : {0u, shift, ctrl, alt, ctrl | shift, alt | ctrl}) {
      std::string sequence = "\x1b" + n.csi;
      if (modifiers != 0) {
        // With a modifier: ESC [ 1 ; m X, or ESC [ n ; m ~.
        const std::string m = std::to_string(xtermModifier(modifiers));
        const char final = sequence.back();
        // For "[15~" this cuts out "15", so Shift gives ESC [ 15 ; 2 ~. "OP" and "[A" have no
        // number and get 1: ESC [ 1 ; 2 P, where the O gives way to the [.
        std::string number = final == '~' ? n.csi.substr(1, n.csi.size() - 2) : "1";
        sequence = "\x1b[" + number + ";" + m + final;
      }
      SCOPED_TRACE(std::string(n.name) + " with modifiers " + std::to_string(modifiers));
      const std::vector<Key> terminal = decoded(sequence);
      // Must hold before terminal[0] is read below.
      ASSERT_EQ(terminal.size(), 1u);
      Key windows;
      ASSERT_TRUE(keyOfConsoleEvent(down(n.vk, 0, modifiers), windows));
      EXPECT_TRUE(same(windows, terminal[0])) << describe(windows) << " against " << describe(terminal[0]);
      // Agreement alone would also pass if both sides gave the same ordinary key; these must be
      // scan keys.
      EXPECT_EQ(windows.code, 0);
    }
  }
}

// The key is compared only when gives is true; the other rows fill it with none.
struct EventCase {
  const char* what;
  ConsoleKeyEvent event;
  bool gives;
  Key key;
};

std::ostream& operator<<(std::ostream& os, const EventCase& c) { return os << c.what; }

// Works on a copy, so it can wrap down() inside a table row.
ConsoleKeyEvent released(ConsoleKeyEvent e) {
  e.keyDown = false;
  return e;
}

// Marks the keypad's Enter and slash. The mapping reads this bit only for Enter with Alt, where it
// chooses 0xA6 over 0x1C.
ConsoleKeyEvent enhanced(ConsoleKeyEvent e) {
  e.controlKeys |= controlKey::enhanced;
  return e;
}

Key C(uint8_t code) { return {code, 0}; }
Key E(uint8_t scan) { return {0, scan}; }
constexpr Key none{};

// Rows without a character test the fallback to the virtual key: Ctrl with 0x44 gives 0x44 - 0x41
// + 1 = 4, and Alt with 0x51 is looked up as Q, 0x10.
const EventCase eventCases[] = {
    // Absolute codes for a few keys of the tables, so that agreement alone
    // cannot hide a wrong table.
    {"F1", down(0x70), true, E(0x3B)},
    {"Shift-F12", down(0x7B, 0, shift), true, E(0x88)},
    {"Ctrl-Left", down(0x25, 0, ctrl), true, E(0x73)},
    {"Alt-Up", down(0x26, 0, alt), true, E(0x98)},
    {"Shift-Home keeps the plain code", down(0x24, 0, shift), true, E(0x47)},
    {"right-hand Ctrl and Alt count too", down(0x70, 0, controlKey::rightAlt), true, E(0x68)},
    // Typed characters, through code page 437.
    {"a letter", down(0x41, u'a'), true, C('a')},
    {"a capital", down(0x41, u'A', shift), true, C('A')},
    {"an umlaut", down(0xDE, u'\u00e4'), true, C(0x84)},
    {"a capital U umlaut", down(0xBA, u'\u00dc', shift), true, C(0x9A)},
    {"a line-drawing glyph", down(0, u'\u2557'), true, C(0xBB)},
    {"a character without a code", down(0, u'\u20ac'), false, none},
    {"a character the console could not name (wine: Home as ESC [ 1 ~)", down(0), false, none},
    {"AltGr (Ctrl and Alt) types its character", down(0x51, u'@', controlKey::rightAlt | ctrl), true, C('@')},
    {"AltGr with a brace", down(0x37, u'{', controlKey::rightAlt | ctrl), true, C('{')},
    // The control keys.
    {"Enter", down(0x0D, u'\r'), true, C(13)},
    {"Ctrl-Enter is a line feed", down(0x0D, u'\n', ctrl), true, C(10)},
    {"Backspace", down(0x08, u'\b'), true, C(8)},
    {"Ctrl-Backspace", down(0x08, 0x7F, ctrl), true, C(127)},
    {"Tab", down(0x09, u'\t'), true, C(9)},
    {"Shift-Tab", down(0x09, u'\t', shift), true, E(0x0F)},
    {"Esc, with or without its character", down(0x1B), true, C(27)},
    {"Ctrl with a letter", down(0x41, 1, ctrl), true, C(1)},
    {"Ctrl with a letter but no character", down(0x44, 0, ctrl), true, C(4)},
    {"Ctrl-Z is the key 26 (wine gives no event for it)", down(0x5A, 26, ctrl), true, C(26)},
    // Alt with the main keys.
    {"Alt with a letter", down(0x41, u'a', alt), true, E(0x1E)},
    {"Alt with a letter but no character", down(0x51, 0, alt), true, E(0x10)},
    {"Alt-Shift with a letter", down(0x5A, u'Z', alt | shift), true, E(0x2C)},
    {"Alt with a digit", down(0x31, u'1', alt), true, E(0x78)},
    {"Alt-0", down(0x30, u'0', alt), true, E(0x81)},
    {"Alt with a key without a code: nothing", down(0xDE, u'\u00e4', alt), false, none},
    // The keys only the enhanced keyboard gives codes.
    {"Alt-Enter", down(0x0D, u'\r', alt), true, E(0x1C)},
    {"Alt with the keypad's Enter", enhanced(down(0x0D, u'\r', alt)), true, E(0xA6)},
    {"Alt-Backspace", down(0x08, u'\b', alt), true, E(0x0E)},
    {"Alt-Tab", down(0x09, u'\t', alt), true, E(0xA5)},
    {"Ctrl-Tab", down(0x09, u'\t', ctrl), true, E(0x94)},
    {"Alt-Esc", down(0x1B, 0, alt), true, E(0x01)},
    {"Alt-[", down(0xDB, u'[', alt), true, E(0x1A)},
    {"Alt-;", down(0xBA, u';', alt), true, E(0x27)},
    {"Alt-/", down(0xBF, u'/', alt), true, E(0x35)},
    {"Ctrl-Space", down(0x20, u' ', ctrl), true, E(0x03)},
    {"Ctrl-2", down(0x32, 0, ctrl), true, E(0x03)},
    {"NUL from a terminal, as wine reports it: Ctrl-Shift-2", down(0x32, 0, ctrl | shift), true, E(0x03)},
    {"Space", down(0x20, u' '), true, C(' ')},
    {"keypad centre without Num Lock", down(0x0C), true, E(0x4C)},
    {"Ctrl with the keypad centre", down(0x0C, 0, ctrl), true, E(0x8F)},
    {"keypad minus types its character", down(0x6D, u'-'), true, C('-')},
    {"Ctrl with the keypad plus", down(0x6B, u'+', ctrl), true, E(0x90)},
    {"Alt with the keypad star", down(0x6A, u'*', alt), true, E(0x37)},
    {"Alt with the keypad slash", enhanced(down(0x6F, u'/', alt)), true, E(0xA4)},
    // What gives no key.
    {"a key released", released(down(0x41, u'a')), false, none},
    {"Shift alone", down(0x10, 0, shift), false, none},
    {"Alt alone", down(0x12, 0, alt), false, none},
    {"Alt with a keypad digit: the start of a character by number", down(0x61, u'1', alt), false, none},
    {"... which comes with the release of Alt", released(down(0x12, u'\u00e4')), true, C(0x84)},
};

class WindowsKeyEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(WindowsKeyEvents, GiveThePcKey) {
  const EventCase& c = GetParam();
  Key k;
  // Checks the refusal as well as the success, and stops on a mismatch so that a key never set is
  // not compared.
  ASSERT_EQ(keyOfConsoleEvent(c.event, k), c.gives);
  if (c.gives) {
    EXPECT_TRUE(same(k, c.key)) << describe(k) << ", expected " << describe(c.key);
  }
}

INSTANTIATE_TEST_SUITE_P(Events, WindowsKeyEvents, ::testing::ValuesIn(eventCases));

// Where a terminal sends something for the same key, both backends agree.
TEST(WindowsKeys, EnhancedKeysAgreeWithTheTerminal) {
  // Keys outside the function and cursor tables. The NUL is built with a length, since a literal
  // would end at it and give an empty string.
  const struct {
    std::string terminal;
    ConsoleKeyEvent event;
    // clang-format off
  } cases[] = {
      {"\x1b\r", down(0x0D, u'\r', alt)},
      {"\x1b\x7f", down(0x08, u'\b', alt)},
      {"\x1b\t", down(0x09, u'\t', alt)},
      {"\x1b[Z", down(0x09, u'\t', shift)},
      {std::string(1, '\0'), down(0x20, u' ', ctrl)},
      {"\x1b" "a", down(0x41, u'a', alt)},
      {"\x1b" "9", down(0x39, u'9', alt)},
      {"\x1b.", down(0xBE, u'.', alt)},
      {"\xc3\xa4", down(0xDE, u'\u00e4')},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    const std::vector<Key> terminal = decoded(c.terminal);
    // A sequence split into Esc and a second key would show up here as two keys.
    ASSERT_EQ(terminal.size(), 1u);
    Key windows;
    ASSERT_TRUE(keyOfConsoleEvent(c.event, windows));
    // Ordinary keys are allowed here, unlike in the first agreement test: the umlaut gives code
    // 0x84 on both sides.
    EXPECT_TRUE(same(windows, terminal[0])) << describe(windows) << " against " << describe(terminal[0]);
  }
}

}  // namespace
}  // namespace console
