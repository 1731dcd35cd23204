/*
 * Runs a program on a pseudo-terminal, or on pipes and files, and lets a test type to it, wait for
 * its output and inspect its screen. It all happens in the caller's thread: output is read just
 * while a wait or a write pumps. pumpOnce() polls, drain() stores the bytes and feeds the
 * terminal's to libvterm, and sendResponses() returns the emulator's answers to the program. The
 * waits repeat this until their condition holds, the time is up or nothing more can come. The
 * reading methods do not pump, so they show the state as of the last wait or write.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "console/text/cp437.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;

namespace {

// The exact RGB values of the PC palette, for programs that send colours as
// RGB rather than as palette indices.
constexpr uint8_t pcRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// ANSI colour order (red is 1, blue 4) against the PC order (blue 1, red 4).
constexpr int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int pcColour(const VTermColor& c) {
  // A default colour still carries an index or RGB value in libvterm, so this test has to come
  // before the other two.
  if (c.type & VTERM_COLOR_DEFAULT_MASK) return terminalDefault;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    int index = c.indexed.idx;
    if (index >= 16) return otherColour;
    // Bits 0 to 2 are the ANSI hue and bit 3 means bright: index 12, bright blue, gives
    // ansiToPc[4] + 8 = 9.
    return ansiToPc[index & 7] + (index & 8);
  }
  // Just an exact match counts; a shade that is off by one in any channel ends as otherColour.
  for (int i = 0; i < 16; ++i) {
    if (c.rgb.red == pcRgb[i][0] && c.rgb.green == pcRgb[i][1] && c.rgb.blue == pcRgb[i][2]) return i;
  }
  return otherColour;
}

std::string utf8Of(char32_t codePoint) {
  // Four bytes hold the longest UTF-8 sequence; there is no terminating zero, hence the length
  // given below.
  char buffer[4];
  int n = console::encodeUtf8(codePoint, buffer);
  return std::string(buffer, static_cast<std::size_t>(n));
}

// drain() reads until EAGAIN, so a descriptor that still blocks would hang the test there. The old
// flags are read first so that they are kept.
bool setNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Sets the caller's variable to -1, which stands for "not open" throughout, so that a second call
// does nothing and cannot close a number that has been reused.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

int msUntil(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  // poll takes a negative timeout as "wait for ever", so a deadline already passed has to give 0.
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up, so that a wait never ends just before its deadline and spins.
  return static_cast<int>(std::chrono::ceil<Milliseconds>(left).count());
}

// Drops each entry of that name before adding the new one, so none is left twice; a null value
// just removes it. The test for '=' right after the name keeps LINES from matching LINES_MAX=5.
void setVariable(std::vector<std::string>& env, std::string_view name, const std::string* value) {
  std::erase_if(env, [&](const std::string& entry) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  });
  if (value) env.push_back(std::string(name) + "=" + *value);
}

// Later steps override earlier ones: first the inherited variables, then the fixed settings, then
// the test's own changes, which can therefore set even TERM or COLUMNS.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  const std::string term = "xterm-256color";
  setVariable(env, "TERM", &term);
  // The caller's own terminal must not shine through.
  for (const char* name : {"COLUMNS", "LINES", "COLORTERM"}) setVariable(env, name, nullptr);
  for (const std::string& change : changes) {
    // Splits at the first '=': "A=b=c" sets A to "b=c", "A=" sets it to nothing, and "A" alone
    // removes it.
    auto eq = change.find('=');
    if (eq == std::string::npos) {
      setVariable(env, change, nullptr);
    } else {
      std::string value = change.substr(eq + 1);
      setVariable(env, std::string_view(change).substr(0, eq), &value);
    }
  }
  return env;
}

// The program as execve needs it: a name without '/' is looked up in PATH.
std::string resolveProgram(const std::string& program, const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return program;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& entry : env) {
    if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
  }
  std::size_t begin = 0;
  // The comparison includes the end so that a trailing colon still yields its empty entry: for
  // "/bin:" the second round starts at 5, the size, and looks in ".".
  while (begin <= path.size()) {
    std::size_t end = path.find(':', begin);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(begin, end - begin);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  // Nothing found: execve then takes the bare name as a path in the working directory, and start()
  // reports its error if that fails.
  return program;
}

// The redirection files are opened in the test process before the child changes its directory, so
// a relative name has to be joined to that directory here.
std::string inDirectory(const std::string& directory, const std::string& path) {
  if (directory.empty() || path.empty() || path[0] == '/') return path;
  return directory + "/" + path;
}

// Writing to a pipe whose reader has ended must give EPIPE, not end the tests.
void ignoreSigpipe() {
  // The static makes this happen once per process. An ignored signal stays ignored across execve,
  // which is one reason why the child sets its signals back to the default.
  static const bool done = [] {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    return true;
  }();
  (void)done;
}

int keyCode(Key key) {
  switch (key) {
    case Key::enter: return VTERM_KEY_ENTER;
    case Key::backspace: return VTERM_KEY_BACKSPACE;
    case Key::tab: return VTERM_KEY_TAB;
    case Key::esc: return VTERM_KEY_ESCAPE;
    case Key::up: return VTERM_KEY_UP;
    case Key::down: return VTERM_KEY_DOWN;
    case Key::left: return VTERM_KEY_LEFT;
    case Key::right: return VTERM_KEY_RIGHT;
    case Key::home: return VTERM_KEY_HOME;
    case Key::end: return VTERM_KEY_END;
    case Key::pageUp: return VTERM_KEY_PAGEUP;
    case Key::pageDown: return VTERM_KEY_PAGEDOWN;
    case Key::insert: return VTERM_KEY_INS;
    case Key::del: return VTERM_KEY_DEL;
    // The function keys remain. They have to stay consecutive in Key: f12 is f1 + 11 and gives
    // function key 12.
    default: return VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::f1) + 1);
  }
}

}  // namespace

// libvterm calls back into the session through these.
struct EmulatorCallbacks {
  static void output(const char* bytes, std::size_t length, void* user) {
    // Key presses and answers to queries leave libvterm by the same callback. press() sets the
    // flag around its call, so whatever comes at other times is an answer for the program.
    auto* s = static_cast<TerminalSession*>(user);
    (s->capturingKeys_ ? s->keyBytes_ : s->responses_).append(bytes, length);
  }
  static int bell(void* user) {
    ++static_cast<TerminalSession*>(user)->bells_;
    return 1;
  }
  static int property(VTermProp prop, VTermValue* value, void* user) {
    // Programs hide and show the cursor by an escape sequence; dump() mentions the hidden state.
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<TerminalSession*>(user)->cursorVisible_ = value->boolean;
    return 1;
  }
};

void PrintTo(const Position& p, std::ostream* os) { *os << "column " << p.column << ", row " << p.row; }

std::string ExitStatus::describe() const {
  switch (kind) {
    case Kind::running: return "still running";
    case Kind::exited: return "exit code " + std::to_string(value);
    case Kind::signalled: return "killed by signal " + std::to_string(value) + " (" + strsignal(value) + ")";
  }
  return {};
}

// Expects n from 1 to 12; functionKey(10) is f1 + 9, that is f10.
Key functionKey(int n) { return static_cast<Key>(static_cast<int>(Key::f1) + n - 1); }

// The emulator has to exist before the program runs, as the first bytes read are fed to it. A
// failed start is recorded as a test failure and does not throw, so the test goes on with a
// session that has no program.
TerminalSession::TerminalSession(SessionOptions options)
    : options_(std::move(options)), columns_(options_.columns), rows_(options_.rows) {
  setUpEmulator();
  start();
  if (!started()) ADD_FAILURE() << startError_;
}

TerminalSession::TerminalSession(std::string program, std::vector<std::string> arguments)
    : TerminalSession([&] {
        SessionOptions o;
        o.program = std::move(program);
        o.arguments = std::move(arguments);
        return o;
      }()) {}

// The child leads its own process group since setsid, so the negative pid also reaches the helpers
// it started. The blocking reap leaves no zombie behind. Freeing the vterm frees its screen too.
TerminalSession::~TerminalSession() {
  if (pid_ > 0 && status_.kind == ExitStatus::Kind::running) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
  }
  closeFd(pidFd_);
  closeFd(master_);
  closeFd(stdinPipe_);
  closeFd(stdoutPipe_);
  closeFd(stderrPipe_);
  if (vt_) vterm_free(vt_);
}

void TerminalSession::setUpEmulator() {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &EmulatorCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm keeps this pointer for as long as the emulator lives, so the table is static and
  // shared by all sessions. Entries left null are not called.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.bell = &EmulatorCallbacks::bell;
    c.settermprop = &EmulatorCallbacks::property;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Needed before the first input; it comes after the callbacks so that they hear what the reset
  // reports.
  vterm_screen_reset(screen_, 1);
}

// Opens all descriptors, forks, and then waits on execPipe for the child's fate. A successful
// execve closes the pipe's write end and the parent reads end of file; a failed step sends its
// number and errno instead. When this returns, the program has therefore either been started or
// startError_ says why not.
void TerminalSession::start() {
  ignoreSigpipe();
  std::vector<std::string> env = childEnvironment(options_.environment);
  std::vector<std::string> args = launchCommand(options_.program);
  // Looks up the first word of the command, which is the launcher if there is one, in the PATH the
  // child will have and not in the test's own.
  std::string path = resolveProgram(args[0], env);
  args.insert(args.end(), options_.arguments.begin(), options_.arguments.end());
  // Built before the fork because the child must not allocate. The pointers lead into args and
  // env, so neither may change from here on.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Every descriptor the child needs, opened before the fork so that failures
  // are reported here; all close-on-exec, so no other session inherits them.
  int slave = -1, inFile = -1, outFile = -1;
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, execPipe[2] = {-1, -1};
  // Closes just the descriptors local to this call; those already handed to members belong to the
  // session and wait for the destructor.
  auto cleanUp = [&] {
    for (int* fd : {&slave, &inFile, &outFile, &inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &errPipe[0],
                    &errPipe[1], &execPipe[0], &execPipe[1]})
      closeFd(*fd);
  };
  auto fail = [&](const std::string& what) {
    // The message is put together before cleanUp(), whose close calls could overwrite errno.
    startError_ = "cannot start " + options_.program + ": " + what + ": " + std::strerror(errno);
    cleanUp();
  };

  if (options_.terminal) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    char name[128];
    // The slave side can be opened only after the master has been granted and unlocked.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
      return fail("pty");
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return fail(name);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    // Set before the program exists, so its first question about the size already gets the right
    // answer.
    ioctl(slave, TIOCSWINSZ, &size);
    termios modes{};
    if (tcgetattr(slave, &modes) == 0) {
      modes.c_iflag |= IUTF8;  // as a UTF-8 terminal sets it
      tcsetattr(slave, TCSANOW, &modes);
      // Read back after the change, so that modesRestored() compares with what the program really
      // found, IUTF8 included.
      tcgetattr(slave, &initialModes_);
    }
    if (!setNonBlocking(master_)) return fail("pty");
    masterOpen_ = true;
  }
  // Without a terminal, a stream with no file gets a pipe, so the child's streams are always
  // connected. Where both a file and a pipe are asked for, the file wins in the branches below.
  bool inToPipe = options_.stdinPipe || (!options_.terminal && options_.stdinFile.empty());
  bool outToPipe = options_.stdoutPipe || (!options_.terminal && options_.stdoutFile.empty());
  if (!options_.stdinFile.empty()) {
    std::string p = inDirectory(options_.workingDirectory, options_.stdinFile);
    inFile = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFile < 0) return fail(p);
  } else if (inToPipe && pipe2(inPipe, O_CLOEXEC) != 0) {
    return fail("pipe");
  }
  if (!options_.stdoutFile.empty()) {
    std::string p = inDirectory(options_.workingDirectory, options_.stdoutFile);
    outFile = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFile < 0) return fail(p);
  } else if (outToPipe && pipe2(outPipe, O_CLOEXEC) != 0) {
    return fail("pipe");
  }
  // With a terminal, standard error goes there, even when standard output is redirected.
  if (!options_.terminal && pipe2(errPipe, O_CLOEXEC) != 0) return fail("pipe");
  if (pipe2(execPipe, O_CLOEXEC) != 0) return fail("pipe");

  // A file comes before a pipe and a pipe before the terminal. The slave is -1 without a terminal,
  // but then one of the first two is set.
  int in = inFile >= 0 ? inFile : inPipe[0] >= 0 ? inPipe[0] : slave;
  int out = outFile >= 0 ? outFile : outPipe[1] >= 0 ? outPipe[1] : slave;
  int err = errPipe[1] >= 0 ? errPipe[1] : slave;
  const char* directory = options_.workingDirectory.empty() ? nullptr : options_.workingDirectory.c_str();

  pid_t pid = fork();
  if (pid < 0) return fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    auto die = [&](int stage) {
      // errno is taken before write can change it. The two ints are far below PIPE_BUF, so they
      // arrive in one piece and the parent can go by the size it reads.
      int report[2] = {stage, errno};
      ssize_t ignored = write(execPipe[1], report, sizeof report);
      (void)ignored;
      _exit(127);
    };
    // Only a session leader without a controlling terminal can acquire one, so this precedes
    // TIOCSCTTY. It also makes the process group that signal() and the destructor address.
    setsid();
    if (slave >= 0 && ioctl(slave, TIOCSCTTY, 0) != 0) die(1);
    // dup2 clears close-on-exec on the copy; a descriptor already in place
    // needs it cleared by hand.
    int targets[3] = {in, out, err};
    for (int i = 0; i < 3; ++i) {
      if (targets[i] < 0) continue;
      if (targets[i] == i) {
        fcntl(i, F_SETFD, 0);
      } else if (dup2(targets[i], i) < 0) {
        die(2);
      }
    }
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    // Handlers vanish with execve but ignored signals do not, so each is put back. The calls for
    // SIGKILL and SIGSTOP fail, which does no harm.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives execve as well; a signal blocked in the test process would
    // otherwise never reach the program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // From here on a relative program path such as "./tool" is resolved in the working directory.
    if (directory && chdir(directory) != 0) die(3);
    execve(path.c_str(), argv.data(), envp.data());
    die(4);
  }

  // The parent's pipe ends pass to the members. Their local copies become -1 so that cleanUp()
  // below leaves them open.
  pid_ = pid;
  stdinPipe_ = inPipe[1];
  inPipe[1] = -1;
  stdoutPipe_ = outPipe[0];
  outPipe[0] = -1;
  stderrPipe_ = errPipe[0];
  errPipe[0] = -1;
  // As long as the parent holds this write end itself, the read below would never see end of file
  // after a successful execve.
  closeFd(execPipe[1]);
  int report[2] = {0, 0};
  ssize_t n;
  do {
    n = read(execPipe[0], report, sizeof report);
  } while (n < 0 && errno == EINTR);
  // Also closes the parent's copies of the slave and of the child's pipe ends. Were they kept, the
  // streams would never report their end when the program exits.
  cleanUp();
  // Affects just the parent's ends: the two ends of a pipe have separate flags, so the program's
  // side still blocks as usual.
  for (int fd : {stdinPipe_, stdoutPipe_, stderrPipe_})
    if (fd >= 0) setNonBlocking(fd);
  if (n == static_cast<ssize_t>(sizeof report)) {
    static const char* const stages[] = {"execve", "TIOCSCTTY", "dup2", "chdir", "execve"};
    // Stages 1 to 4 come from die(): 3 means chdir. Another number falls back to the entry at 0.
    const char* stage = stages[report[0] >= 1 && report[0] <= 4 ? report[0] : 0];
    startError_ = "cannot start " + options_.program + ": " + stage + ": " + std::strerror(report[1]);
    // The child has called _exit, so the wait is short. With pid_ at -1, no later call signals or
    // waits for a process that is gone.
    reap(true);
    pid_ = -1;
    return;
  }
  // A pidfd becomes readable when the process ends, so one poll can wait for output and for the
  // end. If the call fails it is -1, and pumpOnce() asks at short intervals instead.
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

// Records how the program ended, just once: after a successful waitpid the pid may be reused, so
// the first line refuses another round. With wait false it returns at once if the program still
// runs.
void TerminalSession::reap(bool wait) {
  if (pid_ <= 0 || status_.kind != ExitStatus::Kind::running) return;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, wait ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // 0 means that the program is still running, -1 that waitpid failed; both leave the status as it
  // is.
  if (r != pid_) return;
  if (WIFEXITED(st)) {
    status_ = {ExitStatus::Kind::exited, WEXITSTATUS(st)};
  } else if (WIFSIGNALED(st)) {
    status_ = {ExitStatus::Kind::signalled, WTERMSIG(st)};
  }
  // The pidfd stays readable after the end, so poll would return at once for ever if it were kept.
  closeFd(pidFd_);
}

// Reads everything available; false when the stream has ended.
bool TerminalSession::drain(int fd, std::string& into, bool feedsEmulator) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      // The raw bytes stay available for waitForOutput() while the emulator gets the same chunk.
      // Answers go out after each chunk, since the program may write nothing more until it has,
      // say, the cursor position it asked for.
      if (feedsEmulator) {
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
        sendResponses();
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Empty for now, but still open: the normal way out of the loop.
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO once the pty's last user has gone
  }
}

// One wait for output or the program's end, at most until the deadline.
// False when there is nothing left that could ever report anything.
bool TerminalSession::pumpOnce(Clock::time_point deadline) {
  // Room for the terminal, standard output, standard error and the pidfd. streams runs parallel to
  // fds and says where the bytes of each go.
  pollfd fds[4];
  Stream streams[4];
  int n = 0;
  auto add = [&](int fd, std::string* sink) {
    fds[n] = {fd, POLLIN, 0};
    streams[n] = {fd, sink};
    ++n;
  };
  if (masterOpen_) add(master_, &output_);
  if (stdoutPipe_ >= 0) add(stdoutPipe_, &stdout_);
  if (stderrPipe_ >= 0) add(stderrPipe_, &stderr_);
  bool running = pid_ > 0 && status_.kind == ExitStatus::Kind::running;
  // The pidfd has no sink, because it is never read, just polled. It is added last, so the output
  // that poll reports in the same round is read before the end is recorded.
  if (running && pidFd_ >= 0) add(pidFd_, nullptr);
  // A running program without any open stream still counts as something to wait for: without a
  // pidfd, poll on no descriptors is then a plain sleep of at most 20 ms.
  if (n == 0 && !running) return false;
  int timeout = msUntil(deadline);
  // Without a pidfd the end can only be noticed by asking now and then.
  if (running && pidFd_ < 0 && timeout > 20) timeout = 20;
  int ready = poll(fds, static_cast<nfds_t>(n), timeout);
  if (ready < 0) return true;  // EINTR: the caller looks again
  for (int i = 0; i < n; ++i) {
    // A closed pipe or pty can report POLLHUP without POLLIN. Testing for POLLIN alone would miss
    // the end, and poll would keep returning at once.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    int fd = streams[i].fd;
    if (fd == pidFd_) {
      // Cannot block for long, as the pidfd has just said that the process is over.
      reap(true);
    } else if (!drain(fd, *streams[i].sink, fd == master_)) {
      if (fd == master_) {
        // Just the polling stops. master_ itself stays open, because terminalModes() still asks it
        // for the modes after the program's end.
        masterOpen_ = false;
      } else if (fd == stdoutPipe_) {
        closeFd(stdoutPipe_);
      } else {
        closeFd(stderrPipe_);
      }
    }
  }
  if (running && pidFd_ < 0) reap(false);
  return true;
}

void TerminalSession::pump() {
  // Whatever is there now; one more round catches output that ended a read.
  for (int round = 0; round < 2; ++round) pumpOnce(Clock::now());
}

// Pumps first, so an end that nobody has waited for is noticed.
ExitStatus TerminalSession::status() {
  pump();
  return status_;
}

Milliseconds TerminalSession::timeoutOr(std::optional<Milliseconds> timeout) const {
  return timeout ? *timeout : options_.timeout;
}

// All the screen and output waits come down to this loop. pumpOnce() sleeps until something
// happens, then the condition is tried again, so a wait ends soon after the output arrives. If the
// program has ended and its streams are closed, it fails at once and does not use up the timeout.
testing::AssertionResult TerminalSession::waitFor(const std::function<bool()>& condition, std::string_view what,
                                                  std::optional<Milliseconds> timeout) {
  Clock::time_point began = Clock::now();
  Clock::time_point deadline = began + timeoutOr(timeout);
  pump();
  for (;;) {
    // Tried before the clock is looked at, so output read in the last round before the deadline
    // still counts.
    if (condition()) return testing::AssertionSuccess();
    if (Clock::now() >= deadline) break;
    if (!pumpOnce(deadline)) break;
  }
  return failure(what, began);
}

// Tells a program that was too slow from one that ended too soon, as the two call for different
// searches. The dump shows the screen at that moment.
testing::AssertionResult TerminalSession::failure(std::string_view what, Clock::time_point began) const {
  auto waited = std::chrono::duration_cast<Milliseconds>(Clock::now() - began).count();
  testing::AssertionResult result = testing::AssertionFailure();
  if (status_.kind == ExitStatus::Kind::running) {
    result << "timed out after " << waited << " ms waiting for " << what;
  } else {
    result << "the program ended (" << status_.describe() << ") without " << what;
  }
  return result << "\n" << dump();
}

testing::AssertionResult TerminalSession::waitForText(std::string_view utf8, std::optional<Milliseconds> timeout) {
  return waitFor([&] { return screenContains(utf8); }, "\"" + std::string(utf8) + "\" on the screen", timeout);
}

testing::AssertionResult TerminalSession::waitForTextAt(int column, int row, std::string_view utf8,
                                                        std::optional<Milliseconds> timeout) {
  // The text's length in cells: every UTF-8 lead byte starts one.
  int cells = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: "Zähler1" has 8 bytes and
  // gives 7 cells.
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++cells;
  std::ostringstream what;
  what << "\"" << utf8 << "\" at column " << column << ", row " << row;
  // Compares exactly as many cells as the text has, so blanks inside or at the ends of the text
  // have to match as well.
  return waitFor([&] { return text(column, row, cells) == utf8; }, what.str(), timeout);
}

testing::AssertionResult TerminalSession::waitForCursor(int column, int row, std::optional<Milliseconds> timeout) {
  std::ostringstream what;
  what << "the cursor at column " << column << ", row " << row;
  return waitFor([&] { return cursor() == Position{column, row}; }, what.str(), timeout);
}

// Searches everything since the start, so a text that came before the call is found at once.
testing::AssertionResult TerminalSession::waitForStdout(std::string_view text, std::optional<Milliseconds> timeout) {
  return waitFor([&] { return stdout_.find(text) != std::string::npos; },
                 "\"" + escapeBytes(text) + "\" on standard output (so far: \"" + escapeBytes(stdout_) + "\")",
                 timeout);
}

testing::AssertionResult TerminalSession::waitForOutput(std::string_view bytes, std::size_t since,
                                                        std::optional<Milliseconds> timeout) {
  // since is a size of output() noted before the action under test, so the same bytes from an
  // earlier repaint do not satisfy the wait. A mark beyond the end finds nothing until the output
  // has grown that far.
  return waitFor([&] { return since <= output_.size() && output_.find(bytes, since) != std::string::npos; },
                 "\"" + escapeBytes(bytes) + "\" written to the terminal", timeout);
}

// Reports no failure itself: after a timeout the status returned still says running, and the
// caller decides. Output is read meanwhile, as a program blocked on a full pty could never end.
ExitStatus TerminalSession::waitForExit(std::optional<Milliseconds> timeout) {
  Clock::time_point deadline = Clock::now() + timeoutOr(timeout);
  while (status_.kind == ExitStatus::Kind::running && Clock::now() < deadline) {
    if (!pumpOnce(deadline)) break;
  }
  // What it wrote before its end is already waiting in the pty and the pipes.
  pump();
  return status_;
}

testing::AssertionResult TerminalSession::exitsWith(int code, std::optional<Milliseconds> timeout) {
  Clock::time_point began = Clock::now();
  ExitStatus s = waitForExit(timeout);
  if (s.exitedWith(code)) return testing::AssertionSuccess();
  // Just a timeout goes through failure(); a wrong code or a signal gets its own message, which
  // names the code expected.
  if (s.kind == ExitStatus::Kind::running) return failure("the end with exit code " + std::to_string(code), began);
  return testing::AssertionFailure() << "expected exit code " << code << ", got " << s.describe() << "\n" << dump();
}

// Writes all the bytes, however few the descriptor takes at a time. While it is full, the
// program's terminal output is read, or both sides could wait for each other for ever. If no room
// comes until the session's timeout, the test fails.
void TerminalSession::writeAll(int fd, std::string_view bytes, const char* what) {
  Clock::time_point deadline = Clock::now() + options_.timeout;
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;  // the program has gone; the next wait tells
    // Reached when the descriptor is full; a write that gets on, even slowly, is not cut off here.
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "the program does not read its " << what << "\n" << dump();
      return;
    }
    // Full: let the program's output flow meanwhile, or it may never read.
    pollfd fds[2] = {{fd, POLLOUT, 0}, {master_, POLLIN, 0}};
    // When the bytes go to the terminal itself, the first slot watches for both directions and no
    // second one is needed.
    nfds_t count = (masterOpen_ && fd != master_) ? 2 : 1;
    if (fd == master_) fds[0].events |= POLLIN;
    // Time up or interrupted: the next round tries the write again and then looks at the deadline.
    if (poll(fds, count, msUntil(deadline)) <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].fd == master_ && masterOpen_ && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        if (!drain(master_, output_, true)) masterOpen_ = false;
    }
    // The terminal ended while being drained, so nobody is left to read the rest.
    if (fd == master_ && !masterOpen_) return;
  }
}

// The emulator's answers to the program's queries (cursor position, device
// attributes) go back as a terminal would send them.
void TerminalSession::sendResponses() {
  // writeAll() may drain the terminal, and drain() calls back here. The inner call returns at
  // once, and the loop of the outer one sends the answers that have been added, so they keep their
  // order.
  if (sendingResponses_ || !masterOpen_) return;
  sendingResponses_ = true;
  while (!responses_.empty() && masterOpen_) {
    // Taken out before the write, because new answers may be appended to responses_ while it runs.
    std::string r = std::move(responses_);
    responses_.clear();
    writeAll(master_, r, "terminal's answers");
  }
  sendingResponses_ = false;
}

void TerminalSession::writeKeyboard(std::string_view bytes) {
  if (bytes.empty()) return;
  // A program can tell the Esc key from the start of an escape sequence only by the pause after
  // it. Whatever follows a lone Esc is therefore held back until escPause has passed; otherwise
  // Esc and then "x" could be read as Alt+x.
  if (escPending_) {
    Clock::time_point until = escSentAt_ + options_.escPause;
    // Waits by pumping, so the program's output keeps flowing; ends early when nothing more can
    // come.
    while (Clock::now() < until && pumpOnce(until)) {
    }
  }
  int fd = options_.terminal ? master_ : stdinPipe_;
  if (fd < 0 || (options_.terminal && !masterOpen_)) {
    // With a terminal that has closed, the keys are dropped silently, and the next wait reports
    // that the program has ended.
    if (!options_.terminal) ADD_FAILURE() << "no standard input pipe to type into";
    return;
  }
  writeAll(fd, bytes, "keyboard");
  // True just for the single byte: a cursor key such as "\x1b[A" begins with Esc too but needs no
  // pause after it.
  escPending_ = bytes == "\x1b";
  escSentAt_ = Clock::now();
}

void TerminalSession::type(std::string_view utf8) { writeKeyboard(utf8); }

// Asks the emulator anew for each press, since the program may switch its key modes in between,
// which changes the bytes of a cursor key.
void TerminalSession::press(Key key, int times) {
  for (int i = 0; i < times; ++i) {
    keyBytes_.clear();
    capturingKeys_ = true;
    vterm_keyboard_key(vt_, static_cast<VTermKey>(keyCode(key)), VTERM_MOD_NONE);
    // Has to be off before writeKeyboard(), which may read output and so draw answers from the
    // emulator. Those would otherwise be appended to keyBytes_ while it is being sent.
    capturingKeys_ = false;
    writeKeyboard(keyBytes_);
  }
}

void TerminalSession::pressCtrl(char letter) {
  unsigned char c = static_cast<unsigned char>(letter);
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (c < '@' || c > '_') {
    ADD_FAILURE() << "no control code for '" << letter << "'";
    return;
  }
  // Keeps the low five bits: 'z' becomes 'Z', 0x5A, and gives 0x1A. The range '@' to '_' covers
  // the codes 0 to 0x1F.
  char code = static_cast<char>(c & 0x1F);
  // The explicit length keeps the zero byte of Ctrl+@, which a C string would lose.
  writeKeyboard(std::string_view(&code, 1));
}

void TerminalSession::pressAlt(char letter) {
  // Both bytes go out in one write, so the program does not take the first for a lone Esc; nor
  // does it start the pause in writeKeyboard().
  const char bytes[2] = {'\x1b', letter};
  writeKeyboard(std::string_view(bytes, 2));
}

void TerminalSession::sendBytes(std::string_view bytes) { writeKeyboard(bytes); }

// For input as data, not as keys: no pause follows an Esc here.
void TerminalSession::writeStdin(std::string_view bytes) {
  if (stdinPipe_ < 0) {
    ADD_FAILURE() << "standard input is not a pipe (set stdinPipe)";
    return;
  }
  writeAll(stdinPipe_, bytes, "standard input");
}

// The program reads end of file once it has taken what is left in the pipe. Further writes fail
// the test.
void TerminalSession::closeStdin() { closeFd(stdinPipe_); }

std::size_t TerminalSession::stdinUnread() const {
  int unread = 0;  // a pipe tells at either end
  if (stdinPipe_ < 0 || ioctl(stdinPipe_, FIONREAD, &unread) != 0) return 0;
  return static_cast<std::size_t>(unread);
}

void TerminalSession::signal(int signalNumber) {
  // Goes to the whole process group, like a signal from the keyboard. Nothing is sent after the
  // end, when the pid could belong to another process.
  if (pid_ > 0 && status_.kind == ExitStatus::Kind::running) kill(-pid_, signalNumber);
}

void TerminalSession::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
  if (master_ >= 0) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel sends SIGWINCH to the terminal's foreground process group when the size changes.
    // Output written before that but not yet read is parsed at the new size.
    ioctl(master_, TIOCSWINSZ, &size);
  }
}

CellInfo TerminalSession::cell(int column, int row) const {
  CellInfo info;
  info.text = " ";
  // Checked against the session's own size, which resize() keeps in step with the emulator's.
  if (column < 1 || column > columns_ || row < 1 || row > rows_) {
    ADD_FAILURE() << "no cell at column " << column << ", row " << row;
    return info;
  }
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  if (c.chars[0] == 0xFFFFFFFF) {
    info.text.clear();  // the right half of a double-width character
  } else if (c.chars[0] != 0) {
    info.text.clear();
    // Joins a base character with its combining marks; a 0 ends the list unless the array is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) info.text += utf8Of(c.chars[i]);
  }
  info.foreground = pcColour(c.fg);
  info.background = pcColour(c.bg);
  info.blink = c.attrs.blink;
  info.bold = c.attrs.bold;
  info.reverse = c.attrs.reverse;
  return info;
}

std::string TerminalSession::text(int column, int row, int count) const {
  std::string s;
  if (row < 1 || row > rows_) return s;
  // Clips where cell() would report a failure: on 80 columns, column 79 with count 5 gives the
  // last two cells.
  for (int c = std::max(column, 1); c < column + count && c <= columns_; ++c) s += cell(c, row).text;
  return s;
}

std::string TerminalSession::row(int row) const { return text(1, row, columns_); }

std::string TerminalSession::screenText() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) s += '\n';
    s += row(r);
  }
  return s;
}

bool TerminalSession::screenContains(std::string_view utf8) const {
  // Row by row, so that a text never matches across a row's end.
  for (int r = 1; r <= rows_; ++r)
    if (row(r).find(utf8) != std::string::npos) return true;
  return false;
}

Position TerminalSession::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1};
}

std::string TerminalSession::outputSince(std::size_t mark) const {
  // substr would throw for a mark beyond the end; here the result is empty.
  return mark >= output_.size() ? std::string() : output_.substr(mark);
}

termios TerminalSession::terminalModes() const {
  termios t{};
  // On Linux the master answers with the modes of its slave side, and keeps
  // them after the program has closed it.
  if (master_ >= 0) tcgetattr(master_, &t);
  return t;
}

// Compares flag by flag, so the message names the field that differs with both values. The
// baseline is what start() read before the program ran.
testing::AssertionResult TerminalSession::modesRestored() const {
  if (master_ < 0) return testing::AssertionFailure() << "no terminal";
  termios now = terminalModes();
  std::ostringstream diff;
  auto flag = [&](const char* name, tcflag_t was, tcflag_t is) {
    if (was != is) diff << " " << name << " 0x" << std::hex << was << " -> 0x" << is << std::dec;
  };
  flag("c_iflag", initialModes_.c_iflag, now.c_iflag);
  flag("c_oflag", initialModes_.c_oflag, now.c_oflag);
  flag("c_cflag", initialModes_.c_cflag, now.c_cflag);
  flag("c_lflag", initialModes_.c_lflag, now.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (initialModes_.c_cc[i] != now.c_cc[i])
      diff << " c_cc[" << i << "] " << int(initialModes_.c_cc[i]) << " -> " << int(now.c_cc[i]);
  }
  if (diff.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "terminal modes not restored:" << diff.str();
}

// Reads nothing new from the program, so it can be used inside a failure without changing what is
// reported.
std::string TerminalSession::dump() const {
  std::ostringstream s;
  Position c = cursor();
  s << "screen " << columns_ << "x" << rows_ << ", cursor at column " << c.column << ", row " << c.row
    << (cursorVisible_ ? "" : " (hidden)") << "; program " << status_.describe() << "\n";
  std::string rule = "    +" + std::string(static_cast<std::size_t>(columns_), '-') + "+\n";
  s << rule;
  for (int r = 1; r <= rows_; ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%3d ", r);
    s << number << "|" << row(r) << "|" << (r == c.row ? " <" : "") << "\n";
  }
  s << rule;
  constexpr std::size_t tail = 400;
  std::string_view out = output_;
  // Shows the end, where the cause is likely to stand: of 1000 bytes, those from 600 on.
  if (out.size() > tail) out = out.substr(out.size() - tail);
  s << "last bytes written to the terminal (" << output_.size() << " in all): \"" << escapeBytes(out) << "\"";
  auto tailOf = [&](const char* name, const std::string& text) {
    if (text.empty()) return;
    std::string_view t = text;
    if (t.size() > tail) t = t.substr(t.size() - tail);
    s << "\n" << name << " (" << text.size() << " bytes, the last shown): \"" << escapeBytes(t) << "\"";
  };
  tailOf("standard output", stdout_);
  tailOf("standard error", stderr_);
  return s.str();
}

// Lets a run put a launcher before the programs under test or take them from another directory.
// With the build directory "/b", E2E_LAUNCHER "wrap -q" and E2E_PROGRAMS "/p", the program
// "/b/x/tool" becomes "wrap", "-q", "/p/x/tool". Programs from elsewhere stay as they are.
std::vector<std::string> launchCommand(const std::string& program) {
  // The slash at the end keeps a sibling such as "/b2/tool" from matching "/b".
  static const std::string buildDir = E2E_BUILD_DIR "/";
  if (program.rfind(buildDir, 0) != 0) return {program};
  std::vector<std::string> command;
  if (const char* launcher = std::getenv("E2E_LAUNCHER")) {
    std::istringstream words(launcher);
    // Splits at white space alone; quotes have no effect, so an argument of the launcher cannot
    // contain a blank.
    for (std::string word; words >> word;) command.push_back(word);
  }
  const char* programs = std::getenv("E2E_PROGRAMS");
  // An empty E2E_PROGRAMS counts as not set.
  command.push_back(programs != nullptr && *programs != '\0'
                        ? std::string(programs) + "/" + program.substr(buildDir.size())
                        : program);
  return command;
}

std::string fromCp437(std::string_view cp437) {
  std::string s;
  for (char c : cp437) {
    unsigned char b = static_cast<unsigned char>(c);
    // Printable ASCII is the same in both codes. The rest, control codes included, goes through
    // the table: the byte 0x84 becomes "ä", two bytes in UTF-8.
    s += (b >= 0x20 && b < 0x7F) ? std::string(1, c) : utf8Of(console::cp437ToUnicode(b));
  }
  return s;
}

std::string escapeBytes(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '\r': s += "\\r"; break;
      case '\n': s += "\\n"; break;
      case '\t': s += "\\t"; break;
      case '\\': s += "\\\\"; break;
      case '"': s += "\\\""; break;
      default:
        // Works on bytes, not characters, so "ä" appears as \xc3\xa4 and an Esc as \x1b. The
        // unsigned value matters: a negative char would be widened and print as ffffffc3.
        if (b < 0x20 || b >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", b);
          s += hex;
        } else {
          s += c;
        }
    }
  }
  return s;
}

}  // namespace e2e
