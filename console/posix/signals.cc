#include "console/posix/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "console/posix/fd_io.h"

namespace console {

namespace {

// Shared with the signal handlers: only flags, descriptors and the hand-over.
volatile sig_atomic_t breakPressed = 0;
volatile sig_atomic_t endingSignal = 0;  // SIGTERM, SIGHUP or SIGQUIT, once one came
volatile sig_atomic_t sizeChanged = 0;
volatile sig_atomic_t redrawNeeded = 0;
volatile sig_atomic_t ending = 0;      // never cleared: the program is on its way out
volatile sig_atomic_t away = 0;        // suspended or in the background: the terminal is the shell's
volatile sig_atomic_t stopsHeld = 0;   // a frame is held back: a stop waits for it
volatile sig_atomic_t stopWanted = 0;  // the suspend key came while stops were held
int wakeReadFd = -1;
int wakeWriteFd = -1;
// Set before the handlers that run it are installed.
TerminalHandover terminalHandover = {nullptr, nullptr};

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

// Back after a stop, and everything repainted: what the terminal shows is
// not known any more. Continued in the background, or refused, the terminal
// is not ours to change; the next SIGCONT (at fg) comes back here.
void takeTerminalBack() {
  if (terminalHandover.takeBack()) away = 0;
  redrawNeeded = 1;
  wake();
}

void onSuspend(int);

// Gives the terminal back, stops, and takes it back on return. Called with
// SIGTSTP blocked, so that the stop comes only once its default action is in.
void suspendNow() {
  terminalHandover.giveBack();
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
  terminalHandover.giveBack();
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

// Not restarted: a blocking open or read that the break key or a stop
// signal interrupts comes back, and the program acts on the note.
void armStopSignals() {
  install(SIGINT, onBreak, 0);
  // One that the caller ignores (nohup) stays ignored.
  for (int s : endingSignals)
    if (!ignored(s)) install(s, onEndingSignal, 0);
  signal(SIGXFSZ, SIG_IGN);
}

bool breakNoted() { return breakPressed; }

int endingSignalNoted() { return endingSignal; }

void noteTerminalLost() { onEndingSignal(SIGHUP); }

const volatile sig_atomic_t* endingLatch() { return &ending; }

bool takeBreakNote() {
  if (!breakPressed) return false;
  breakPressed = 0;
  return true;
}

void noteEnding() { ending = 1; }

int frameWaitLimit() { return ending ? 1000 : -1; }

// --- A terminal taken over --------------------------------------------------------

// Not SIGTTOU, which must stop a program started in the background before
// it changes the modes.
sigset_t holdTerminalSignals() {
  sigset_t held, previous;
  sigemptyset(&held);
  for (int s : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&held, s);
  for (int s : endingSignals) sigaddset(&held, s);
  for (int s : abruptSignals) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &previous);
  return previous;
}

void releaseSignals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

void catchTerminalSignals(TerminalHandover handover) {
  terminalHandover = handover;
  armStopSignals();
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

}  // namespace console
