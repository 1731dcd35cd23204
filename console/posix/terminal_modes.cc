#include "console/posix/terminal_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/keys/keys.h"
#include "console/posix/fd_io.h"
#include "console/posix/signals.h"

namespace console {

namespace {

// Read by the signal handlers through the hand-over: only flags, the
// descriptor, the modes and prepared bytes.
volatile sig_atomic_t rawActive = 0;  // the terminal is in our modes now
volatile sig_atomic_t owning = 0;     // between takeTerminal and the final restore
int terminalFd = -1;
int typedBeforeRawMode = 0;
struct termios foundModes;
struct termios rawModes;

constexpr int restoreCapacity = 64;
char restoreBytes[2][restoreCapacity];
volatile sig_atomic_t restoreLength[2] = {0, 0};
volatile sig_atomic_t restoreIndex = 0;

int handlerWaitLimit() { return 1000; }

// Gives the terminal back its look and modes; async-signal-safe, and does
// nothing the second time. Nothing more can be done about a failure here.
void restoreTerminal() {
  if (!rawActive) return;
  rawActive = 0;
  const int i = restoreIndex;
  (void)writeAll(terminalFd, restoreBytes[i], static_cast<size_t>(restoreLength[i]), handlerWaitLimit);
  tcsetattr(terminalFd, TCSANOW, &foundModes);
}

bool enterRawMode() {
  if (tcsetattr(terminalFd, TCSANOW, &rawModes) != 0) return false;
  rawActive = 1;
  return true;
}

// Raw mode again after a stop, where the terminal is still ours and in the
// foreground; async-signal-safe.
bool retakeTerminal() { return owning && tcgetpgrp(terminalFd) == getpgrp() && enterRawMode(); }

// Raw mode, flag by flag.
struct termios rawFrom(const struct termios& found) {
  struct termios t = found;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INLCR | IGNCR);  // bytes as they come
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);                                     // Enter arrives as 13
  t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);                                    // keep the eighth bit: UTF-8
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);                              // Ctrl-S and Ctrl-Q reach the program
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // every byte sent as is; we send CR LF ourselves
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;                                    // eight data bits
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);  // the program echoes what it accepts
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);         // each key at once, not lines
  t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);         // no Ctrl-V literal-next, no Ctrl-O discard
  t.c_lflag |= ISIG;                                   // Ctrl-C and Ctrl-Z as signals (posix/signals.h)
  t.c_lflag |= NOFLSH;              // Ctrl-C must not drop frames already written: what the terminal shows stays known
  t.c_cc[VINTR] = keys::ctrlC;      // the break key
  t.c_cc[VSUSP] = keys::ctrlZ;      // suspend
  t.c_cc[VQUIT] = _POSIX_VDISABLE;  // Ctrl-\ is a key
#ifdef VDSUSP
  t.c_cc[VDSUSP] = _POSIX_VDISABLE;  // Ctrl-Y is a key
#endif
#ifdef VLNEXT
  t.c_cc[VLNEXT] = _POSIX_VDISABLE;
#endif
#ifdef VSTATUS
  t.c_cc[VSTATUS] = _POSIX_VDISABLE;  // Ctrl-T is a key
#endif
#ifdef VDISCARD
  t.c_cc[VDISCARD] = _POSIX_VDISABLE;
#endif
  t.c_cc[VMIN] = 1;  // reads follow poll, so they never wait
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

bool openControllingTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (tcgetattr(fd, &foundModes) != 0) {
    close(fd);
    return false;
  }
  terminalFd = fd;
  // Our own open file description: non-blocking changes nobody else's.
  fcntl(terminalFd, F_SETFL, fcntl(terminalFd, F_GETFL) | O_NONBLOCK);
  return true;
}

int terminalDescriptor() { return terminalFd; }

bool takeTerminal() {
  rawModes = rawFrom(foundModes);
  // No signal may find raw mode without its handler: they wait for both.
  const sigset_t previous = holdTerminalSignals();
  const bool raw = enterRawMode();
  if (raw) {
    owning = 1;
    catchTerminalSignals({restoreTerminal, retakeTerminal});
    static bool atExitRegistered = false;
    if (!atExitRegistered) std::atexit(giveTerminalBack);
    atExitRegistered = true;
    int waiting = 0;
    if ((foundModes.c_iflag & ICRNL) && ioctl(terminalFd, FIONREAD, &waiting) == 0) typedBeforeRawMode = waiting;
  }
  releaseSignals(previous);
  if (!raw) {
    close(terminalFd);
    terminalFd = -1;
  }
  return raw;
}

int bytesTypedBeforeRawMode() { return typedBeforeRawMode; }

void setSuspendKey(bool suspends) {
  // rawModes is what the resume handler re-enters, so the choice survives a stop.
  rawModes.c_cc[VSUSP] = suspends ? keys::ctrlZ : _POSIX_VDISABLE;
  // Refused, the terminal stays in the raw modes it has.
  if (rawActive && !enterRawMode()) return;
}

bool terminalSize(int& rows, int& columns) {
  struct winsize ws = {};
  if (ioctl(terminalFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

void discardTypedBytes() { tcflush(terminalFd, TCIFLUSH); }

void prepareRestore(std::string_view bytes) {
  const int next = 1 - restoreIndex;
  const size_t n = bytes.size() < restoreCapacity ? bytes.size() : restoreCapacity;
  std::memcpy(restoreBytes[next], bytes.data(), n);
  restoreLength[next] = static_cast<sig_atomic_t>(n);
  restoreIndex = next;
}

void giveTerminalBack() {
  owning = 0;
  restoreTerminal();
}

// /dev/tty's own device number is only an alias of the controlling
// terminal, so ask the terminal itself: only the controlling terminal names
// a foreground process group (TIOCGPGRP, which emulators also carry
// through faithfully, unlike TIOCGSID).
bool isControllingTerminal(int descriptor) { return isatty(descriptor) && tcgetpgrp(descriptor) != -1; }

}  // namespace console
