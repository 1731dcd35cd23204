/*
 * Keys wait in a ring that readKey empties before it asks the derived terminal's readInput for
 * more. A noted break goes ahead of the kept keys. Until startInput has run, waitForKey returns at
 * once.
 */
#include "console/windows/handle_terminal.h"

#include "console/keys/keys.h"
#include "console/windows/break_key.h"

namespace console {

void HandleTerminal::startInput(HANDLE input) {
  started_ = true;
  input_ = input;
  armBreakKey();
}

void HandleTerminal::keep(Key k, int times) {
  // A full ring drops the new repeats, not older keys. With head 4095 and one key kept, the next
  // lands in slot (4095 + 1) % 4096 = 0.
  for (int i = 0; i < times && queuedCount_ < queueCapacity; ++i)
    queued_[(queueHead_ + queuedCount_++) % queueCapacity] = k;
}

void HandleTerminal::waitForInput() {
  const HANDLE waits[2] = {input_, breakEvent()};
  // A pipe's handle is no waitable object for its data: look again soon.
  WaitForMultipleObjects(2, waits, FALSE, GetFileType(input_) == FILE_TYPE_PIPE ? 10 : INFINITE);
}

bool HandleTerminal::keyWaiting() {
  if (breakNoted() || queuedCount_ > 0) return true;
  if (!started_) return false;
  return keyArrived();
}

void HandleTerminal::waitForKey() {
  if (!started_) return;
  while (!keyWaiting()) waitForInput();
}

KeyRead HandleTerminal::readKey() {
  for (;;) {
    if (takeBreakNote()) return {true, {}};
    if (queuedCount_ > 0) {
      const Key k = queued_[queueHead_];
      queueHead_ = (queueHead_ + 1) % queueCapacity;
      --queuedCount_;
      // Ctrl-C as a key, where the control handler does not get it.
      if (k.code == keys::ctrlC && k.scan == 0) return {true, {}};
      return {false, k};
    }
    // True may mean that no key is complete yet, so the loop looks again, at the break note first.
    if (!started_ || !readInput()) return {false, {keys::enter, 0}};
  }
}

bool HandleTerminal::takeBreak() { return takeBreakNote(); }

bool HandleTerminal::waitForDescriptor(FileHandle file, bool writing, int timeout) {
  return waitForFileOrBreak(file, writing, timeout);
}

}  // namespace console
