#include "console/posix/terminal_device.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/posix/fd_io.h"
#include "console/keys/keys.h"

namespace console {

namespace {

// Shared with the signal handlers: only flags, descriptors and prepared bytes.
volatile sig_atomic_t breakPressed = 0;
volatile sig_atomic_t endingSignal = 0;  // SIGTERM, SIGHUP or SIGQUIT, once one came
volatile sig_atomic_t sizeChanged = 0;
volatile sig_atomic_t redrawNeeded = 0;
volatile sig_atomic_t rawActive = 0;  // the terminal is in our modes now
volatile sig_atomic_t owning = 0;     // between takeTerminal and the final restore
volatile sig_atomic_t ending = 0;     // never cleared: the program is on its way out
volatile sig_atomic_t away = 0;       // suspended or in the background: the terminal is the shell's
volatile sig_atomic_t stopsHeld = 0;  // a frame is held back: a stop waits for it
volatile sig_atomic_t stopWanted = 0;  // the suspend key came while stops were held
int terminalFd = -1;
int wakeReadFd = -1;
int wakeWriteFd = -1;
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

void wake() {
  const int saved = errno;
  const char b = 0;
  // A full pipe already holds a wake-up: nothing lost.
  (void)writeAll(wakeWriteFd, &b, 1, waitNever);
  errno = saved;
}

void onBreak(int) {
  breakPressed = 1;
  ending = 1;
  wake();
}

void onEndingSignal(int signal) {
  if (endingSignal == 0) endingSignal = signal;
  ending = 1;
  wake();
}

void onResize(int) {
  sizeChanged = 1;
  wake();
}

// Raw mode again after a stop, and everything repainted: what the terminal
// shows is not known any more. Continued in the background, or refused, the
// terminal is not ours to change; the next SIGCONT (at fg) comes back here.
void takeTerminalBack() {
  if (owning && tcgetpgrp(terminalFd) == getpgrp() && enterRawMode()) away = 0;
  redrawNeeded = 1;
  wake();
}

void onSuspend(int);

// Gives the terminal back, stops, and takes it back on return. Called with
// SIGTSTP blocked, so that the stop comes only once its default action is in.
void suspendNow() {
  restoreTerminal();
  away = 1;
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &standard, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);  // the process stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  struct sigaction ours = {};
  ours.sa_handler = onSuspend;
  ours.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &ours, nullptr);
  // In an orphaned process group (the program is its session's leader, or
  // runs under a shell without job control) the stop is discarded and no
  // SIGCONT comes: the program goes on and needs its modes all the same.
  takeTerminalBack();
}

void onSuspend(int) {
  const int saved = errno;
  if (stopsHeld) {
    stopWanted = 1;  // stopIfWanted, right after the frame
    wake();
  } else {
    suspendNow();
  }
  errno = saved;
}

void onContinue(int) {
  const int saved = errno;
  takeTerminalBack();
  errno = saved;
}

void onFatal(int signal) {
  restoreTerminal();
  raise(signal);  // the handler was reset to the default action
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool ignored(int signal) {
  struct sigaction now = {};
  return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// The signals that end the program in its own flow, the files written and
// the exit code 128 + the number; those whose default action ends the
// process at once, and that can be ignored; and those that come from a
// fault, which cannot. SIGXFSZ is none of them: ignored, a file that
// reaches its size limit fails the write, which the file reports.
constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int abruptSignals[] = {SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

// Not restarted: a blocking open or read that the break key or a stop
// signal interrupts comes back, and the program acts on the note.
void installStopHandlers() {
  install(SIGINT, onBreak, 0);
  // One that the caller ignores (nohup) stays ignored.
  for (int s : endingSignals)
    if (!ignored(s)) install(s, onEndingSignal, 0);
  signal(SIGXFSZ, SIG_IGN);
}

void installHandlers() {
  installStopHandlers();
  install(SIGWINCH, onResize, SA_RESTART);
  install(SIGTSTP, onSuspend, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  // One that the caller ignores (a parent that takes EPIPE instead of
  // SIGPIPE) stays ignored.
  for (int s : abruptSignals)
    if (!ignored(s)) install(s, onFatal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (int s : faultSignals) install(s, onFatal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  static char alternateStack[64 * 1024];  // a crash from a stack overflow still restores
  stack_t st = {};
  st.ss_sp = alternateStack;
  st.ss_size = sizeof alternateStack;
  sigaltstack(&st, nullptr);
}

// Raw mode, flag by flag.
struct termios rawFrom(const struct termios& found) {
  struct termios t = found;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INLCR | IGNCR);  // bytes as they come
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter arrives as 13
  t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // keep the eighth bit: UTF-8
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);  // Ctrl-S and Ctrl-Q reach the program
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);   // every byte sent as is; we send CR LF ourselves
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;                                      // eight data bits
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);    // the program echoes what it accepts
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);           // each key at once, not lines
  t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);           // no Ctrl-V literal-next, no Ctrl-O discard
  t.c_lflag |= ISIG;                                     // Ctrl-C and Ctrl-Z as signals (above)
  t.c_lflag |= NOFLSH;  // Ctrl-C must not drop frames already written: what the terminal shows stays known
  t.c_cc[VINTR] = keys::ctrlC;  // the break key
  t.c_cc[VSUSP] = keys::ctrlZ;  // suspend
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

// --- Both terminals ------------------------------------------------------------

bool openWakePipe() {
  if (wakeReadFd >= 0) return true;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  for (int fd : pipeFds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  wakeReadFd = pipeFds[0];
  wakeWriteFd = pipeFds[1];
  return true;
}

int wakeDescriptor() { return wakeReadFd; }

void drainWakeUps() {
  if (wakeReadFd < 0) return;
  char drain[64];
  while (readSome(wakeReadFd, drain, sizeof drain).status == IoResult::done) {
  }
}

void armStopSignals() { installStopHandlers(); }

bool breakNoted() { return breakPressed; }

int endingSignalNoted() { return endingSignal; }

const volatile sig_atomic_t* endingLatch() { return &ending; }

bool takeBreakNote() {
  if (!breakPressed) return false;
  breakPressed = 0;
  return true;
}

void noteEnding() { ending = 1; }

int frameWaitLimit() { return ending ? 1000 : -1; }

// --- The controlling terminal ---------------------------------------------------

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
  // Not SIGTTOU, which must stop a program started in the background before
  // it changes the modes.
  sigset_t held, previous;
  sigemptyset(&held);
  for (int s : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&held, s);
  for (int s : endingSignals) sigaddset(&held, s);
  for (int s : abruptSignals) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &previous);
  const bool raw = enterRawMode();
  if (raw) {
    owning = 1;
    installHandlers();
    static bool atExitRegistered = false;
    if (!atExitRegistered) std::atexit(giveTerminalBack);
    atExitRegistered = true;
    int waiting = 0;
    if ((foundModes.c_iflag & ICRNL) && ioctl(terminalFd, FIONREAD, &waiting) == 0) typedBeforeRawMode = waiting;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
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

bool terminalAway() { return away; }

void holdStops(bool held) { stopsHeld = held; }

void stopIfWanted() {
  if (!stopWanted) return;
  stopWanted = 0;
  sigset_t tstp, previous;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, &previous);
  suspendNow();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool takeResize() {
  if (!sizeChanged) return false;
  sizeChanged = 0;
  return true;
}

bool takeRedraw() {
  if (!redrawNeeded) return false;
  redrawNeeded = 0;
  return true;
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
