#include "console/line_input.h"

#include "console/base/return_address.h"
#include "console/console_state.h"
#include "console/keys/keys.h"

namespace console {

namespace {

// The line end takes the last two bytes of the buffer.
constexpr int maxTypedLength = ConsoleState::lineBufferSize - 2;

enum class LineEnd : uint8_t { enter, endOfFile };

// Console line input with its editing; the typed text lands in the line
// buffer followed by CR LF, its length in length.
LineEnd typeLine(bool ctrlZEnds, int& length, const void* caller) {
  ConsoleState& state = consoleState();
  length = 0;
  auto append = [&](char c) {
    state.lineBuffer[length++] = c;
    if (length > state.heldLength) state.heldLength = length;
    putCharacter(state.screen, static_cast<uint8_t>(c));
  };
  auto removeLast = [&] {
    --length;
    putBytes("\b \b");
  };
  auto recallable = [&] {
    return length < maxTypedLength && length < state.heldLength && static_cast<uint8_t>(state.lineBuffer[length]) >= 32;
  };
  for (;;) {
    uint8_t code = nextKey(caller);
    if (code == 0) {
      // A scan key: its scan code is read and dropped.
      if (state.pendingScanCode != 0) nextKey(caller);
      continue;
    }
    switch (code) {
      case keys::backspace:
      case keys::ctrlS:
        if (length > 0) removeLast();
        break;
      case keys::esc:
      case keys::ctrlA:
        while (length > 0) removeLast();
        break;
      case keys::ctrlD:
        if (recallable()) append(state.lineBuffer[length]);
        break;
      case keys::ctrlF:
        while (recallable()) append(state.lineBuffer[length]);
        break;
      case keys::enter:
      case keys::ctrlZ:
        if (code == keys::ctrlZ && !ctrlZEnds) break;
        putBytes("\r\n");
        screenChanged();
        state.lineBuffer[length] = '\r';
        state.lineBuffer[length + 1] = '\n';
        state.heldLength = length + 2;
        return code == keys::enter ? LineEnd::enter : LineEnd::endOfFile;
      default:
        if (code >= 32 && length < maxTypedLength) append(static_cast<char>(code));
        break;
    }
    // The echo of each key is shown before the next is awaited.
    screenChanged();
  }
}

Text typedText(int length, uint8_t maxLength) {
  return Text(std::string_view(consoleState().lineBuffer, length < maxLength ? length : maxLength));
}

}  // namespace

[[gnu::noinline]] Text readLine(uint8_t maxLength) {
  int length = 0;
  typeLine(false, length, CONSOLE_RETURN_ADDRESS());
  return typedText(length, maxLength);
}

[[gnu::noinline]] bool readLineOrEnd(Text& line, uint8_t maxLength) {
  int length = 0;
  LineEnd end = typeLine(true, length, CONSOLE_RETURN_ADDRESS());
  line = typedText(length, maxLength);
  return end == LineEnd::enter;
}

}  // namespace console
