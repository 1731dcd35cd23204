/*
 * Keeps each press in two places: breakPending, which stays set until takeBreakNote clears it, and
 * an auto-reset event, which wakes one wait and then resets itself. armBreakKey comes before any
 * wait, since until then the event is null and no handler is installed.
 */
#include "console/windows/break_key.h"

#include <atomic>

namespace console {

namespace {

std::atomic<bool> breakPending{false};
std::atomic<void (*)()> restoreOnClose{nullptr};
HANDLE event = nullptr;

BOOL WINAPI onControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // Noted before the event is set, so that a thread the event wakes already finds the press.
      breakPending = true;
      SetEvent(event);
      return TRUE;
    default:
      // The console is closing: the process ends after this returns.
      if (void (*restore)() = restoreOnClose.load()) restore();
      return FALSE;
  }
}

}  // namespace

void armBreakKey() {
  if (event != nullptr) return;
  event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(onControl, TRUE);
}

bool breakNoted() { return breakPending; }

bool takeBreakNote() { return breakPending.exchange(false); }

HANDLE breakEvent() { return event; }

void onConsoleClosing(void (*restore)()) { restoreOnClose = restore; }

bool waitForFileOrBreak(FileHandle file, bool writing, int timeout) {
  if (file == noFile) {
    WaitForSingleObject(event, timeout < 0 ? INFINITE : static_cast<DWORD>(timeout));
    return false;
  }
  // A pipe is looked at in short steps, with the break key between them.
  constexpr int step = 20;
  for (int waited = 0;; waited += step) {
    // A timeout of 50 gives looks of 20, 20 and 10 milliseconds; 0 gives a single look without
    // waiting.
    const int left = timeout < 0 ? step : timeout - waited;
    if (fileReadyWithin(file, writing, left < step ? (left > 0 ? left : 0) : step)) return true;
    if (breakPending || (timeout >= 0 && waited + step >= timeout)) return false;
  }
}

}  // namespace console
