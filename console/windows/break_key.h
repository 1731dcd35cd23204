// The break key on Windows: Ctrl-C and Ctrl-Break reach the console control
// handler, on a thread of its own, which only notes the press and sets an
// event that ends any wait for a key or a file.
#pragma once

#include <windows.h>

#include "console/system/file_io.h"

namespace console {

// Installs the handler; once.
void armBreakKey();
// Whether the break key was pressed and not yet taken; takeBreakNote takes
// the note.
bool breakNoted();
bool takeBreakNote();
// Set at every press: a wait for input that also waits on it wakes up.
HANDLE breakEvent();

// Waits until the file can be read (writing: written), the break key is
// pressed, or timeout milliseconds have passed (-1: no limit); true when
// the file is ready. noFile waits for the break key only.
bool waitForFileOrBreak(FileHandle file, bool writing, int timeout);

// Run by the handler when the console goes away (its window closed, the
// user logged off) before the process is ended: gives the console back.
void onConsoleClosing(void (*restore)());

}  // namespace console
