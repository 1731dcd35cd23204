#include "console/keys/windows_keys.h"

#include "console/text/cp437.h"

namespace console {

namespace {

// Virtual key codes by their numbers, so that this compiles without <windows.h>.
// clang-format off
enum : uint16_t {
  vkBack = 0x08, vkTab = 0x09, vkClear = 0x0C, vkReturn = 0x0D,
  vkMenu = 0x12, vkEscape = 0x1B, vkSpace = 0x20,
  vkPrior = 0x21, vkNext = 0x22, vkEnd = 0x23, vkHome = 0x24,
  vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27, vkDown = 0x28,
  vkInsert = 0x2D, vkDelete = 0x2E,
  vk0 = 0x30, vk2 = 0x32, vk9 = 0x39, vkA = 0x41, vkZ = 0x5A,
  vkNumpad0 = 0x60, vkNumpad9 = 0x69,
  vkMultiply = 0x6A, vkAdd = 0x6B, vkSubtract = 0x6D, vkDivide = 0x6F,
  vkF1 = 0x70, vkF12 = 0x7B,
};
// clang-format on

// The scan keys that the virtual key alone names, with their codes.
const keys::Scans* namedScans(uint16_t vk) {
  static constexpr keys::Scans functionKeys[12] = {
      keys::scan::f1, keys::scan::f2, keys::scan::f3, keys::scan::f4,  keys::scan::f5,  keys::scan::f6,
      keys::scan::f7, keys::scan::f8, keys::scan::f9, keys::scan::f10, keys::scan::f11, keys::scan::f12,
  };
  if (vk >= vkF1 && vk <= vkF12) return &functionKeys[vk - vkF1];
  switch (vk) {
    case vkUp: return &keys::scan::up;
    case vkDown: return &keys::scan::down;
    case vkLeft: return &keys::scan::left;
    case vkRight: return &keys::scan::right;
    case vkHome: return &keys::scan::home;
    case vkEnd: return &keys::scan::end;
    case vkPrior: return &keys::scan::pageUp;
    case vkNext: return &keys::scan::pageDown;
    case vkInsert: return &keys::scan::insert;
    case vkDelete: return &keys::scan::del;
    case vkClear: return &keys::scan::keypadCentre;
    case vkDivide: return &keys::scan::keypadDivide;
    case vkMultiply: return &keys::scan::keypadMultiply;
    case vkSubtract: return &keys::scan::keypadMinus;
    case vkAdd: return &keys::scan::keypadPlus;
    default: return nullptr;
  }
}

bool extended(uint8_t scan, Key& key) {
  if (scan == 0) return false;  // the PC has no code for this combination
  key = {0, scan};
  return true;
}

bool ordinary(uint8_t code, Key& key) {
  key = {code, 0};
  return true;
}

// A typed character: control codes as they are, the rest through code page 437.
bool character(char16_t c, Key& key) {
  if (c == 0) return false;
  if (c < 0x20 || c == 0x7F) return ordinary(static_cast<uint8_t>(c), key);
  const int code = unicodeToCp437(c);
  return code >= 0 && ordinary(static_cast<uint8_t>(code), key);
}

// The character an Alt code is looked up by: what the key types, else the
// letter or digit on it (a console may leave the character out with Alt).
uint8_t altCharacter(const ConsoleKeyEvent& e) {
  if (e.character > 0x20 && e.character < 0x7F) return static_cast<uint8_t>(e.character);
  if ((e.virtualKey >= vkA && e.virtualKey <= vkZ) || (e.virtualKey >= vk0 && e.virtualKey <= vk9))
    return static_cast<uint8_t>(e.virtualKey);
  return 0;
}

}  // namespace

bool keyOfConsoleEvent(const ConsoleKeyEvent& e, Key& key) {
  const bool alt = e.controlKeys & (controlKey::leftAlt | controlKey::rightAlt);
  const bool ctrl = e.controlKeys & (controlKey::leftCtrl | controlKey::rightCtrl);
  const bool shift = e.controlKeys & controlKey::shift;
  const uint16_t vk = e.virtualKey;

  if (!e.keyDown) {
    // A character typed as Alt and its number on the keypad comes with
    // the release of Alt.
    return vk == vkMenu && character(e.character, key);
  }
  // Ctrl and Alt together with a character are AltGr: the character (@, {,
  // [, \ and the like on a German keyboard).
  if (ctrl && alt && e.character >= 0x20 && e.character != 0x7F) return character(e.character, key);

  if (const keys::Scans* s = namedScans(vk)) {
    // The keypad's operators type their character unless Ctrl or Alt gives a code.
    if (!alt && !ctrl && e.character != 0) return character(e.character, key);
    return extended(alt ? s->alt : ctrl ? s->ctrl : shift ? s->shift : s->plain, key);
  }
  switch (vk) {
    case vkReturn:
      if (alt)
        return extended((e.controlKeys & controlKey::enhanced) ? keys::scan::altKeypadEnter : keys::scan::altEnter,
                        key);
      return ordinary(ctrl ? keys::lineFeed : keys::enter, key);
    case vkBack:
      if (alt) return extended(keys::scan::altBackspace, key);
      return ordinary(ctrl ? keys::ctrlBackspace : keys::backspace, key);
    case vkTab:
      if (alt) return extended(keys::scan::altTab, key);
      if (ctrl) return extended(keys::scan::ctrlTab, key);
      if (shift) return extended(keys::scan::shiftTab, key);
      return ordinary(keys::tab, key);
    case vkEscape:
      if (alt) return extended(keys::scan::altEsc, key);
      return ordinary(keys::esc, key);  // some consoles give Esc no character
    case vkSpace:
      if (ctrl && !alt) return extended(keys::scan::nul, key);
      break;
    case vk2:
      // Ctrl-2 is the PC's NUL key; a console that gets a NUL byte from a
      // terminal (Ctrl-Space there) reports it as Ctrl-2, with Shift.
      if (ctrl && !alt) return extended(keys::scan::nul, key);
      break;
    default: break;
  }
  // Alt with the digits of the keypad types a character by its number: it
  // comes when Alt is released.
  if (alt && vk >= vkNumpad0 && vk <= vkNumpad9) return false;
  if (alt) return extended(keys::scan::alt(altCharacter(e)), key);
  if (e.character != 0) return character(e.character, key);
  if (ctrl && vk >= vkA && vk <= vkZ) return ordinary(static_cast<uint8_t>(vk - vkA + 1), key);
  return false;
}

}  // namespace console
