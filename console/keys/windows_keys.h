// PC keys from the key events of a Windows console. Pure: the fields of a
// KEY_EVENT_RECORD come in as plain numbers, so that the mapping is tested
// on every platform.
#pragma once

#include <cstdint>

#include "console/keys/keys.h"

namespace console {

// The fields of one console key event that say which key it was.
struct ConsoleKeyEvent {
  bool keyDown = true;
  uint16_t virtualKey = 0;   // wVirtualKeyCode
  uint16_t scanCode = 0;     // wVirtualScanCode
  char16_t character = 0;    // uChar.UnicodeChar, 0 when the key types none
  uint32_t controlKeys = 0;  // dwControlKeyState
};

// dwControlKeyState bits.
namespace controlKey {
constexpr uint32_t rightAlt = 0x0001;
constexpr uint32_t leftAlt = 0x0002;
constexpr uint32_t rightCtrl = 0x0004;
constexpr uint32_t leftCtrl = 0x0008;
constexpr uint32_t shift = 0x0010;
constexpr uint32_t enhanced = 0x0100;  // the grey keys of the enhanced keyboard
}  // namespace controlKey

// The PC key that the event gives, with the codes the key decoder gives for
// the same key on a terminal; false when it gives none (a key released, a
// modifier alone, a character without a code page 437 code, a key the
// console could not name).
bool keyOfConsoleEvent(const ConsoleKeyEvent& event, Key& key);

}  // namespace console
