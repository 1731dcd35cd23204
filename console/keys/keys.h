// The keys the console layer gives a meaning, as the PC keyboard delivers
// them: an ordinary key by its code, a scan key by its scan code (its
// code is 0). The decoder produces these, the line input and the text files
// act on them, the tests type them.
#pragma once

#include <cstdint>

namespace console {

// One key as the PC keyboard gives it: an ordinary key has its code page 437
// code and scan 0; a scan key has code 0 and a non-zero PC scan code.
struct Key {
  uint8_t code = 0;
  uint8_t scan = 0;
};

namespace keys {

// Ordinary keys: the control codes among them.
constexpr uint8_t ctrlA = 1;
constexpr uint8_t ctrlC = 3;  // where no signal carries it, the break key
constexpr uint8_t ctrlD = 4;
constexpr uint8_t ctrlF = 6;
constexpr uint8_t backspace = 8;
constexpr uint8_t tab = 9;
constexpr uint8_t lineFeed = 10;
constexpr uint8_t enter = 13;  // also the carriage return of a line end
constexpr uint8_t ctrlS = 19;
constexpr uint8_t ctrlZ = 26;  // also the end-of-file mark of a text file
constexpr uint8_t esc = 27;
constexpr uint8_t ctrlBackspace = 127;

// The scan codes of a scan key alone and with each modifier. The PC
// has no code for a combination of modifiers: Alt wins over Ctrl over Shift.
struct Scans {
  uint8_t plain, shift, ctrl, alt;
};

namespace scan {
constexpr Scans f1{0x3B, 0x54, 0x5E, 0x68};
constexpr Scans f2{0x3C, 0x55, 0x5F, 0x69};
constexpr Scans f3{0x3D, 0x56, 0x60, 0x6A};
constexpr Scans f4{0x3E, 0x57, 0x61, 0x6B};
constexpr Scans f5{0x3F, 0x58, 0x62, 0x6C};
constexpr Scans f6{0x40, 0x59, 0x63, 0x6D};
constexpr Scans f7{0x41, 0x5A, 0x64, 0x6E};
constexpr Scans f8{0x42, 0x5B, 0x65, 0x6F};
constexpr Scans f9{0x43, 0x5C, 0x66, 0x70};
constexpr Scans f10{0x44, 0x5D, 0x67, 0x71};
constexpr Scans f11{0x85, 0x87, 0x89, 0x8B};
constexpr Scans f12{0x86, 0x88, 0x8A, 0x8C};
// The PC gives the shifted cursor keys their plain codes.
constexpr Scans up{0x48, 0x48, 0x8D, 0x98};
constexpr Scans down{0x50, 0x50, 0x91, 0xA0};
constexpr Scans left{0x4B, 0x4B, 0x73, 0x9B};
constexpr Scans right{0x4D, 0x4D, 0x74, 0x9D};
constexpr Scans home{0x47, 0x47, 0x77, 0x97};
constexpr Scans end{0x4F, 0x4F, 0x75, 0x9F};
constexpr Scans pageUp{0x49, 0x49, 0x84, 0x99};
constexpr Scans pageDown{0x51, 0x51, 0x76, 0xA1};
constexpr Scans insert{0x52, 0x52, 0x92, 0xA2};
constexpr Scans del{0x53, 0x53, 0x93, 0xA3};

// The keypad's keys that are not on the cursor block: the centre key (5
// without Num Lock) and the operators, which type their character alone.
constexpr Scans keypadCentre{0x4C, 0x4C, 0x8F, 0};
constexpr Scans keypadDivide{0, 0, 0x95, 0xA4};
constexpr Scans keypadMultiply{0, 0, 0x96, 0x37};
constexpr Scans keypadMinus{0, 0, 0x8E, 0x4A};
constexpr Scans keypadPlus{0, 0, 0x90, 0x4E};

constexpr uint8_t shiftTab = 0x0F;
// What only the enhanced keyboard gives a code.
constexpr uint8_t ctrlTab = 0x94;
constexpr uint8_t altTab = 0xA5;
constexpr uint8_t altEnter = 0x1C;
constexpr uint8_t altKeypadEnter = 0xA6;
constexpr uint8_t altBackspace = 0x0E;
constexpr uint8_t altEsc = 0x01;
// The NUL character: Ctrl-2 on the PC, Ctrl-Space (or Ctrl-@) on a terminal.
constexpr uint8_t nul = 0x03;

// Alt with a character of the main keys: a letter (either case), a digit,
// '-', '=' and the punctuation keys of the enhanced keyboard; 0 where the
// PC has no code.
constexpr uint8_t alt(uint8_t c) {
  constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'a' && c <= 'z') return letters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));
  switch (c) {
    case '0': return 0x81;
    case '-': return 0x82;
    case '=': return 0x83;
    case '[': return 0x1A;
    case ']': return 0x1B;
    case ';': return 0x27;
    case '\'': return 0x28;
    case '`': return 0x29;
    case '\\': return 0x2B;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    default: return 0;
  }
}
}  // namespace scan

}  // namespace keys

}  // namespace console
