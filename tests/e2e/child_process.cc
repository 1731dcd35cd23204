/*
 * Starts a program in a session of its own, on a pseudo-terminal, pipes, files or a mix of them,
 * then feeds it input, collects its output and notes how it ended. start opens the descriptors and
 * forks; after that outputWait lists what can still report something, takeReady drains what a poll
 * found ready and reaps the child, and awaitOutput does one such round. These share the
 * descriptors, where -1 means closed, and pid_, which is also the number of the child's process
 * group. Signals and the searches through /proc go by that number, and only while status_ says
 * running. The functions at the end build the command that launches a program, directly or through
 * a shell script.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace e2e {

namespace {

// F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
// drain depends on this mode: it reads until EAGAIN, and a blocking descriptor would hold it there
// instead.
bool setNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Leaves -1 behind, so that a second call does nothing and cannot close a number the system has
// given out again.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A deadline already past gives 0, with which poll looks once and returns; a negative number would
// make it wait without end. 2.3 ms left give 3.
int msUntil(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up, so that a wait never ends just before its deadline and spins.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Removes each entry of that name before adding the new one, so no older duplicate can win; a null
// value only removes. The test for '=' right after the name keeps TERM from matching TERMINFO=x.
void setVariable(std::vector<std::string>& env, std::string_view name, const std::string* value) {
  std::erase_if(env, [&](const std::string& entry) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  });
  if (value) env.push_back(std::string(name) + "=" + *value);
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  const std::string term = "xterm-256color";
  setVariable(env, "TERM", &term);
  // The caller's own terminal must not shine through.
  for (const char* name : {"COLUMNS", "LINES", "COLORTERM"}) setVariable(env, name, nullptr);
  // Applied last, so the caller's changes win over the inherited values and over TERM above.
  // "NAME" removes the variable, "NAME=" sets it to nothing, and "A=b=c" is split at the first '='
  // and gives A the value b=c.
  for (const std::string& change : changes) {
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
  // Runs up to and including the size, so that an empty last entry counts too: "a:" is tried as
  // "a" and then, at begin 2, as an empty entry, which means the current directory.
  while (begin <= path.size()) {
    std::size_t end = path.find(':', begin);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(begin, end - begin);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  // Found nowhere: execve gets the bare name, looks for it in the child's working directory and
  // reports the error if it is not there.
  return program;
}

// The parent opens the redirected files before the child changes its directory, so a relative name
// is joined here to the directory the child will work in.
std::string inDirectory(const std::string& directory, const std::string& path) {
  if (directory.empty() || path.empty() || path[0] == '/') return path;
  return directory + "/" + path;
}

// Writing to a pipe whose reader has ended must give EPIPE, not end the tests.
void ignoreSigpipe() {
  static const bool done = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

std::string ExitStatus::describe() const {
  switch (kind) {
    case Kind::running: return "still running";
    case Kind::exited: return "exit code " + std::to_string(value);
    case Kind::signalled: return "killed by signal " + std::to_string(value) + " (" + strsignal(value) + ")";
  }
  return {};
}

ChildProcess::ChildProcess(const ChildOptions& options) { start(options); }

// The child leads its own group, so the negative number also reaches the processes it started that
// are still in that group. SIGKILL cannot be caught, so the waiting reap comes to an end and
// leaves no zombie. A child already reaped gets no signal, as its number may belong to another
// process by then.
ChildProcess::~ChildProcess() {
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
}

// Ends with a running child in pid_ or with a text in startError_. Command, environment and
// descriptors are all prepared before the fork, since the child may not allocate memory after it.
void ChildProcess::start(const ChildOptions& options) {
  ignoreSigpipe();
  std::vector<std::string> env = childEnvironment(options.environment);
  std::vector<std::string> args = launchCommand(options.program);
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  // Not the shell's last command, which it might exec, making the program
  // the session's leader after all.
  if (options.noHangUpSignal) args.insert(args.begin(), {"/bin/sh", "-c", "trap '' HUP; \"$@\"; exit $?", "sh"});
  // Looked up in the child's PATH, after the changes to its environment. With noHangUpSignal,
  // args[0] is /bin/sh, and the shell looks up the program itself.
  std::string path = resolveProgram(args[0], env);
  // These point into the strings of args and env, so neither vector may change from here until
  // execve. The null pointers end the lists.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Every descriptor the child needs, opened before the fork so that failures
  // are reported here; all close-on-exec, so no other session inherits them.
  int slave = -1, inFile = -1, outFile = -1;
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, execPipe[2] = {-1, -1};
  // Serves failures before the fork and also the parent after it. By then the ends that the parent
  // keeps have moved to members and their locals are -1, so they stay open.
  auto cleanUp = [&] {
    for (int* fd : {&slave, &inFile, &outFile, &inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &errPipe[0],
                    &errPipe[1], &execPipe[0], &execPipe[1]})
      closeFd(*fd);
  };
  auto fail = [&](const std::string& what) {
    // The text is built before cleanUp, because closing descriptors may change errno.
    startError_ = "cannot start " + options.program + ": " + what + ": " + std::strerror(errno);
    cleanUp();
  };

  if (options.terminal) {
    // O_NOCTTY, here and on the slave, keeps the pty from becoming the controlling terminal of the
    // tests; the child claims it for itself after setsid.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    char name[128];
    // The slave can be opened only once it has been granted and unlocked.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
      return fail("pty");
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return fail(name);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // Set before the fork, so that the program's first question about the size already gets the
    // right answer.
    ioctl(slave, TIOCSWINSZ, &size);
    termios modes{};
    if (tcgetattr(slave, &modes) == 0) {
      modes.c_iflag |= IUTF8;  // as a UTF-8 terminal sets it
      tcsetattr(slave, TCSANOW, &modes);
      // Read back from the terminal rather than copied from modes, so that modesRestored compares
      // with what the terminal really holds.
      tcgetattr(slave, &initialModes_);
    }
    if (!setNonBlocking(master_)) return fail("pty");
    terminalOpen_ = true;
  }
  // Without a terminal, a stream that has no file gets a pipe. With one, it stays on the terminal
  // unless a pipe or a file is asked for, and a file wins over a pipe.
  bool inToPipe = options.stdinPipe || (!options.terminal && options.stdinFile.empty());
  bool outToPipe = options.stdoutPipe || options.stdoutReaderGone || (!options.terminal && options.stdoutFile.empty());
  if (!options.stdinFile.empty()) {
    std::string p = inDirectory(options.workingDirectory, options.stdinFile);
    inFile = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFile < 0) return fail(p);
  } else if (inToPipe && pipe2(inPipe, O_CLOEXEC) != 0) {
    return fail("pipe");
  }
  if (!options.stdoutFile.empty()) {
    std::string p = inDirectory(options.workingDirectory, options.stdoutFile);
    outFile = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFile < 0) return fail(p);
  } else if (outToPipe && pipe2(outPipe, O_CLOEXEC) != 0) {
    return fail("pipe");
  }
  // With no reader left before the program starts, its first write to standard output meets a
  // broken pipe. The -1 left here also becomes stdoutPipe_, so nothing is polled for this stream.
  if (options.stdoutReaderGone) closeFd(outPipe[0]);
  if (!options.terminal && pipe2(errPipe, O_CLOEXEC) != 0) return fail("pipe");
  // Tells whether execve succeeded: success closes the write end, which is close-on-exec, and the
  // parent reads an end of file; a failure sends two ints first.
  if (pipe2(execPipe, O_CLOEXEC) != 0) return fail("pipe");

  int in = inFile >= 0 ? inFile : inPipe[0] >= 0 ? inPipe[0] : slave;
  int out = outFile >= 0 ? outFile : outPipe[1] >= 0 ? outPipe[1] : slave;
  int err = errPipe[1] >= 0 ? errPipe[1] : slave;
  const char* directory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

  pid_t pid = fork();
  if (pid < 0) return fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    auto die = [&](int stage) {
      int report[2] = {stage, errno};
      ssize_t ignored = ::write(execPipe[1], report, sizeof report);
      (void)ignored;
      // _exit and not exit, which would run the exit handlers of the tests and flush their
      // buffered output a second time.
      _exit(127);
    };
    // Makes the child leader of a new session and of a new group whose number is its pid; signal
    // and groupMembers rely on that. It must come before TIOCSCTTY, which only a session leader
    // without a terminal may use.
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
    // After the dup2 calls, so that 0, 1 and 2 can be closed as well and the program starts
    // without them.
    for (const int fd : options.closedDescriptors) close(fd);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across execve, so without this the program would inherit the
    // SIGPIPE setting made by ignoreSigpipe. The calls for SIGKILL and SIGSTOP fail, which does no
    // harm.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask also survives fork and execve; a signal blocked in the tests would stay
    // blocked in the program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (directory && chdir(directory) != 0) die(3);
    execve(path.c_str(), argv.data(), envp.data());
    die(4);
  }

  pid_ = pid;
  // The parent's ends move to the members, and cleanUp then closes the child's ends. If the parent
  // kept its copy of an output pipe's write end, drain would never see the end of file.
  stdinPipe_ = inPipe[1];
  inPipe[1] = -1;
  stdoutPipe_ = outPipe[0];
  outPipe[0] = -1;
  stderrPipe_ = errPipe[0];
  errPipe[0] = -1;
  // Must precede the read below, which would otherwise wait for ever on the parent's own copy of
  // the write end.
  closeFd(execPipe[1]);
  int report[2] = {0, 0};
  ssize_t n;
  do {
    // Blocks until the child has either become the new program or reported a failure, so a started
    // child is past setsid and its redirections when start returns.
    n = read(execPipe[0], report, sizeof report);
  } while (n < 0 && errno == EINTR);
  cleanUp();
  for (int fd : {stdinPipe_, stdoutPipe_, stderrPipe_})
    if (fd >= 0) setNonBlocking(fd);
  if (n == static_cast<ssize_t>(sizeof report)) {
    static const char* const stages[] = {"execve", "TIOCSCTTY", "dup2", "chdir", "execve"};
    // die sends stages 1 to 4, which index the table; any other number falls back to entry 0.
    const char* stage = stages[report[0] >= 1 && report[0] <= 4 ? report[0] : 0];
    startError_ = "cannot start " + options.program + ": " + stage + ": " + std::strerror(report[1]);
    // The failed child is on its way to _exit, so this wait is short. pid_ then becomes -1, so
    // that no later call signals or searches for its group.
    reap(true);
    pid_ = -1;
    return;
  }
  // A pidfd becomes readable when the process ends, so one poll can wait for output and for the
  // end together. If the kernel refuses it, the -1 makes outputWait and takeReady ask at intervals
  // instead.
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

// With wait it blocks until the child ends, without it it only asks. Once an end is noted, it
// returns at once, as waitpid can report a child only once.
void ChildProcess::reap(bool wait) {
  if (pid_ <= 0 || status_.kind != ExitStatus::Kind::running) return;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, wait ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  if (WIFEXITED(st)) {
    status_ = {ExitStatus::Kind::exited, WEXITSTATUS(st)};
  } else if (WIFSIGNALED(st)) {
    status_ = {ExitStatus::Kind::signalled, WTERMSIG(st)};
  }
  closeFd(pidFd_);
}

// Returns true while the stream stays open and false at its end. take gets a view into the local
// buffer, which the next read overwrites, so it must copy whatever it wants to keep.
bool ChildProcess::drain(int fd, Stream from, const OutputTaker& take) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      take(from, std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO once the pty's last user has gone
  }
}

// Lists at most four descriptors: terminal, the two output pipes and the pidfd. Streams stay
// listed after the program has ended, so that output still in them is not lost.
ChildProcess::OutputWait ChildProcess::outputWait() const {
  OutputWait w;
  auto add = [&](int fd) { w.fds[static_cast<std::size_t>(w.count++)] = {fd, POLLIN, 0}; };
  if (terminalOpen_) add(master_);
  if (stdoutPipe_ >= 0) add(stdoutPipe_);
  if (stderrPipe_ >= 0) add(stderrPipe_);
  w.running = pid_ > 0 && status_.kind == ExitStatus::Kind::running;
  if (w.running && pidFd_ >= 0) add(pidFd_);
  // Without a pidfd the end can only be noticed by asking now and then.
  if (w.running && pidFd_ < 0) w.longestMs = 20;
  return w;
}

void ChildProcess::takeReady(const OutputWait& wait, const OutputTaker& take) {
  for (int i = 0; i < wait.count; ++i) {
    const pollfd& p = wait.fds[static_cast<std::size_t>(i)];
    // POLLHUP and POLLERR count as ready too: a pipe whose writer has gone may report only a
    // hang-up, and the read in drain is what finds the end.
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const int fd = p.fd;
    if (fd == pidFd_ && pidFd_ >= 0) {
      // A waiting reap does not block here, because the pidfd is ready only once the process has
      // ended.
      reap(true);
      continue;
    }
    Stream from;
    if (fd == master_ && terminalOpen_) {
      from = Stream::terminal;
    } else if (fd == stdoutPipe_ && fd >= 0) {
      from = Stream::standardOutput;
    } else if (fd == stderrPipe_ && fd >= 0) {
      from = Stream::standardError;
    } else {
      continue;  // closed since the wait began
    }
    if (!drain(fd, from, take)) {
      if (from == Stream::terminal) {
        // Only the flag falls; master_ stays open for terminalModes and modesRestored. Left in the
        // list, it would report its hang-up at every poll and make the waits spin.
        terminalOpen_ = false;
      } else if (from == Stream::standardOutput) {
        closeFd(stdoutPipe_);
      } else {
        closeFd(stderrPipe_);
      }
    }
  }
  if (wait.running && pidFd_ < 0) reap(false);
}

// Does one wait, not all of them up to the deadline. False means that nothing is left to wait for;
// true may also mean a timeout or an interruption, so the caller checks its own condition and the
// clock. With 500 ms left and no pidfd, a single wait lasts 20 ms.
bool ChildProcess::awaitOutput(Clock::time_point deadline, const OutputTaker& take) {
  OutputWait w = outputWait();
  if (w.nothingLeft()) return false;
  int timeout = msUntil(deadline);
  if (w.longestMs >= 0 && timeout > w.longestMs) timeout = w.longestMs;
  int ready = poll(w.fds.data(), static_cast<nfds_t>(w.count), timeout);
  if (ready < 0) return true;  // EINTR: the caller looks again
  takeReady(w, take);
  return true;
}

// False only when the deadline passes with bytes left over, and those already written stay
// written. True does not prove delivery: it is also the answer when the program has gone.
bool ChildProcess::write(Stream to, std::string_view bytes, Clock::time_point deadline, const OutputTaker& take) {
  const int fd = to == Stream::terminal ? master_ : stdinPipe_;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return true;  // the program has gone; the next wait tells
    if (Clock::now() >= deadline) return false;
    // Full: let the program's output flow meanwhile, or it may never read.
    const bool drainHere = static_cast<bool>(take);
    pollfd fds[2] = {{fd, POLLOUT, 0}, {master_, POLLIN, 0}};
    // While bytes for the stdin pipe wait, the terminal is watched as a second entry. When the
    // terminal is itself the target, one entry watches both directions, as the next line adds
    // POLLIN to it.
    nfds_t count = (drainHere && terminalOpen_ && fd != master_) ? 2 : 1;
    if (drainHere && fd == master_) fds[0].events |= POLLIN;
    // After a timeout or an interruption the write is tried once more before the deadline is
    // checked.
    if (poll(fds, count, msUntil(deadline)) <= 0) continue;
    for (nfds_t i = 0; drainHere && i < count; ++i) {
      if (fds[i].fd == master_ && terminalOpen_ && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        if (!drain(master_, Stream::terminal, take)) terminalOpen_ = false;
    }
    if (fd == master_ && !terminalOpen_) return true;
  }
  return true;
}

// Never waits: returns how many bytes were taken, fewer than given when the pipe or terminal is
// full, and the caller keeps the rest.
std::size_t ChildProcess::writeNow(Stream to, std::string_view bytes) {
  const int fd = to == Stream::terminal ? master_ : stdinPipe_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      // Counted as taken, so that a caller that sends the rest again does not try for ever.
      return bytes.size();  // gone: nothing will ever take them
    }
  }
  return done;
}

// The program meets the end of file after reading what is still in the pipe. A standard input on
// the terminal is not affected.
void ChildProcess::closeStdin() { closeFd(stdinPipe_); }

// 0 means that all bytes sent have been read, but also that there is no open pipe to ask.
std::size_t ChildProcess::stdinUnread() const {
  int unread = 0;  // a pipe tells at either end
  if (stdinPipe_ < 0 || ioctl(stdinPipe_, FIONREAD, &unread) != 0) return 0;
  return static_cast<std::size_t>(unread);
}

// Reaches the whole group, so also the program under a shell that start or a test put before it.
// After the end is noted nothing is sent, since the number may be in use again.
void ChildProcess::signal(int signalNumber) {
  if (pid_ > 0 && status_.kind == ExitStatus::Kind::running) kill(-pid_, signalNumber);
}

namespace {

// Empty when the process has gone meanwhile (the read then fails with ESRCH).
std::string readProcFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  // Files under /proc give no usable size beforehand, so reading goes on until it yields 0. An
  // error on the way discards what has been read, so no caller parses half a file.
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  if (n < 0) text.clear();
  close(fd);
  return text;
}

// The processes whose process group is group.
std::vector<std::string> groupMembers(pid_t group) {
  std::vector<std::string> members;
  std::error_code error;
  // Processes come and go meanwhile: no step of the walk may throw.
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid pgrp ...": the name may hold blanks and parentheses.
    const std::string stat = readProcFile("/proc/" + name + "/stat");
    // The last ')' ends the name, whatever it holds: "12 (a) b) S 1 12" leaves " S 1 12", which
    // gives state S, parent 1 and group 12.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) continue;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string state;
    long parent = 0, processGroup = 0;
    if (fields >> state >> parent >> processGroup && processGroup == group) members.push_back(name);
  }
  return members;
}

// Whether the process runs a 32-bit program (its ELF class), whose system
// calls /proc numbers as that program knows them.
bool runsA32BitProgram(const std::string& member) {
  const int fd = open(("/proc/" + member + "/exe").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char bytes[5];
  const bool read5 = read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
  close(fd);
  static constexpr char elfMagic[4] = {0x7f, 'E', 'L', 'F'};
  // The byte after the magic holds the class, 1 for 32-bit and 2 for 64-bit. A program that cannot
  // be read counts as not 32-bit.
  return read5 && std::memcmp(bytes, elfMagic, sizeof elfMagic) == 0 && bytes[4] == 1;
}

}  // namespace

// True as soon as one member of the group sleeps in one of the calls. It is a snapshot, and the
// process may have moved on when the caller acts on it.
bool ChildProcess::groupSleepsIn(std::span<const long> systemCalls, std::span<const long> compatCalls) const {
  if (pid_ <= 0 || status_.kind != ExitStatus::Kind::running) return false;
  for (const std::string& member : groupMembers(pid_)) {
    // The number of the call it sleeps in, or "running".
    std::istringstream call(readProcFile("/proc/" + member + "/syscall"));
    long number = -1;
    if (!(call >> number)) continue;
    // The same call has different numbers for the two kinds of program: on x86, read is 0 for a
    // 64-bit program and 3 for a 32-bit one. Without compatCalls the look at the executable is
    // skipped and systemCalls serves for all.
    const bool compat = !compatCalls.empty() && runsA32BitProgram(member);
    for (long wanted : compat ? compatCalls : systemCalls)
      if (number == wanted) return true;
  }
  return false;
}

bool ChildProcess::groupHoldsOpen(const std::string& path) const {
  if (pid_ <= 0 || status_.kind != ExitStatus::Kind::running) return false;
  std::error_code error;
  // The links under /proc/<pid>/fd show resolved paths, so symbolic links in path are resolved
  // before comparing. A file opened under another hard link's name does not match.
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, error);
  for (const std::string& member : groupMembers(pid_)) {
    // Errors are kept per process and per link, so one that vanishes during the walk does not end
    // the search through the others.
    std::error_code gone;
    for (std::filesystem::directory_iterator fd("/proc/" + member + "/fd", gone), end; !gone && fd != end;
         fd.increment(gone)) {
      std::error_code unreadable;
      if (std::filesystem::read_symlink(fd->path(), unreadable) == wanted) return true;
    }
  }
  return false;
}

// Closing the master acts like closing a terminal window: the kernel sends SIGHUP to the session,
// and the program's later reads and writes on the terminal fail or find its end. Afterwards
// modesRestored can only answer "no terminal".
void ChildProcess::hangUp() {
  closeFd(master_);
  terminalOpen_ = false;
}

// The kernel sends SIGWINCH to the terminal's foreground group when the size really changes.
void ChildProcess::resizeTerminal(int columns, int rows) {
  if (master_ < 0) return;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

termios ChildProcess::terminalModes() const {
  termios t{};
  // On Linux the master answers with the modes of its slave side, and keeps
  // them after the program has closed it.
  if (master_ >= 0) tcgetattr(master_, &t);
  return t;
}

testing::AssertionResult ChildProcess::modesRestored() const {
  if (master_ < 0) return testing::AssertionFailure() << "no terminal";
  termios now = terminalModes();
  std::ostringstream diff;
  auto flag = [&](const char* name, tcflag_t was, tcflag_t is) {
    // std::dec restores the number base, or the indices and values of c_cc further down would come
    // out in hexadecimal.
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

// A program outside the build directory is launched as it stands. For one inside, the words of
// E2E_LAUNCHER go first, split at blanks with no regard to quotes, and E2E_PROGRAMS replaces the
// directory: with /opt/x, "sub/prog" below the build directory becomes /opt/x/sub/prog.
std::vector<std::string> launchCommand(const std::string& program) {
  // The closing slash keeps a neighbour such as /b2/prog from passing for a program in /b.
  static const std::string buildDir = E2E_BUILD_DIR "/";
  if (program.rfind(buildDir, 0) != 0) return {program};
  std::vector<std::string> command;
  if (const char* launcher = std::getenv("E2E_LAUNCHER")) {
    std::istringstream words(launcher);
    for (std::string word; words >> word;) command.push_back(word);
  }
  const char* programs = std::getenv("E2E_PROGRAMS");
  command.push_back(programs != nullptr && *programs != '\0'
                        ? std::string(programs) + "/" + program.substr(buildDir.size())
                        : program);
  return command;
}

// "sh" becomes $0, and the launch command and the arguments become $1 onwards. A script that runs
// "$@" therefore passes names with blanks on whole, with no quoting here.
std::vector<std::string> shellArguments(const std::string& script, const std::string& program,
                                        const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"-c", script, "sh"};
  for (const std::string& word : launchCommand(program)) words.push_back(word);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

}  // namespace e2e
