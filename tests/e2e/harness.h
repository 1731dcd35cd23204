// End-to-end harness: runs a real program the way a user meets it, in a
// pseudo-terminal of its own with libvterm as the terminal emulator, types
// keys at it and reads back the screen.
//
//   e2e::SessionOptions options;
//   options.program = RATIX_PATH;               // path; PATH is searched without a '/'
//   e2e::TerminalSession s(options);            // 80 x 25, TERM=xterm-256color
//   ASSERT_TRUE(s.waitForText("Z\xc3\xa4hler1"));  // screen text is UTF-8
//   s.type("1000");                             // UTF-8 text, as typed
//   s.press(e2e::Key::enter);                   // named keys, as xterm sends them
//   ASSERT_TRUE(s.waitForTextAt(4, 11, " = -3.000000"));
//   EXPECT_EQ(s.cell(4, 11).foreground, 14);    // PC palette numbers
//   s.press(e2e::Key::f1);
//   EXPECT_TRUE(s.exitsWith(0));
//
// Starting. SessionOptions gives the program, its arguments, a working
// directory, changes to the environment (the harness's own, with TERM set to
// xterm-256color and COLUMNS, LINES, COLORTERM removed; then "NAME=value"
// entries set and bare "NAME" entries removed), the terminal size, and the
// standard streams: by default all three are the terminal, which is the
// child's controlling terminal (new session). stdinFile/stdoutFile redirect to
// files (relative names are taken in the working directory); stdinPipe and
// stdoutPipe make pipes (writeStdin/closeStdin, stdoutText); stdoutReaderGone
// gives a pipe that nobody reads (every write fails with EPIPE). With
// terminal = false the child runs in a new session without any terminal;
// standard input and output are pipes unless files are given, standard error
// is a pipe (stderrText). closedDescriptors leaves standard streams closed
// (<&-, >&-, 2>&-); noHangUpSignal runs the program where a hang-up sends
// it no signal (under nohup, in a session led by another). The emulator
// answers the program's queries (the cursor's position) at once, unless
// answersQueries is false: the test then sends an answer of its own, when it
// will, with sendBytes().
// A failed start is a test failure (started() false).
//
// Typing. type() sends text, press() a named key in the bytes xterm sends in
// the program's current modes: Enter "\r", Backspace "\x7f", Tab "\t",
// Esc "\x1b", F1-F4 "\x1bOP".."\x1bOS", F5-F12 "\x1b[15~".."\x1b[24~",
// cursor keys "\x1b[A".. ("\x1bOA".. once the program asks for application
// cursor keys), Home/End "\x1b[H"/"\x1b[F", Insert/Delete "\x1b[2~"/"\x1b[3~",
// PgUp/PgDn "\x1b[5~"/"\x1b[6~". pressCtrl('c') sends "\x03", pressAlt('x')
// "\x1bx", sendBytes() anything. A lone Esc is kept apart from whatever is
// sent next by escPause, so that the program's Esc timeout has run out and it
// does not read the Esc as the start of a sequence; nothing waits when
// nothing follows. Without a terminal the same bytes go to the standard input
// pipe (Enter is "\r" there too: type "...\n" for a line).
//
// Waiting. A thread of the session takes the program's output into the
// emulator as it comes and sends the terminal's answers to its queries at
// once, as a terminal does, whatever the test does meanwhile. Every waitFor*
// waits until the condition holds (looked at whenever output came, and every
// 20 ms for what no output tells of, such as a file), the timeout
// (options.timeout unless given) runs out, or the program has ended and
// nothing more can arrive. They return a
// testing::AssertionResult: use them in ASSERT_TRUE/EXPECT_TRUE; a failure
// carries a dump of the whole screen, the cursor, the program's state and the
// last bytes it wrote. Only states that last can be waited for: output is
// taken in as it comes, often a whole frame at once, so a screen cleared and
// drawn again the same may never be seen blank (waitForOutput on the raw
// bytes since a mark catches such steps). A program that shows nothing when
// it comes to a wait is waited for by what /proc tells: waitForPolling()
// until it (or a process it started) sleeps in poll or select,
// waitForOpenFile(path) until it holds the file open. hangUp() closes the terminal as
// a window closes: nothing more is read from it. waitForExit() returns the
// ExitStatus; exitsWith(code) waits and compares. pump() makes sure what has
// arrived is taken in, without waiting for more. The destructor kills the
// program (its whole process group) if still running.
//
// Reading. row() is a whole row with its trailing blanks, text() a range of
// cells, screenText() all rows joined by '\n'; cells are UTF-8, empty cells
// blanks. cursor() is 1-based column and row. cell() gives colours as PC
// palette numbers 0-15 (terminalDefault when the program set none,
// otherColour outside the palette), blink, bold and reverse as the terminal
// holds them (reverse is not applied to the colours). bellCount() counts
// bells. output() keeps every byte written to the terminal (outputSince(mark)
// with mark = output().size() for what one step wrote). All of them are
// copies of what has been taken in by then, which may grow meanwhile. terminalModes() is the
// pty's termios now (also after the program ended), initialModes() as the
// program got it; modesRestored() compares them.
//
// fromCp437() turns a code page 437 text (as the programs write it, "Z\x84hler")
// into the UTF-8 that the screen shows.
//
// The one header the tests include. Its parts: the program with its
// pseudo-terminal, pipes and exit status (child_process.h), the terminal
// emulator's screen (emulated_screen.h), and the session that drives the
// one and reads the other (session.h).
#pragma once

#include "tests/e2e/child_process.h"
#include "tests/e2e/emulated_screen.h"
#include "tests/e2e/session.h"
