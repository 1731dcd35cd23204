// The system's side of the text files: files opened by name and the
// standard streams, read, written, cut back and closed, with every failure
// as the tools' error number. One implementation per platform
// (posix/file_io.cc, windows/file_io.cc); text_files/text_file.cc holds everything else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = intptr_t;
constexpr FileHandle noFile = -1;

FileHandle standardInputFile();
FileHandle standardOutputFile();

// Names are NUL-terminated code page 437 text as typed; the system gets them
// in its own encoding, so that a typed umlaut names the file that a listing
// of the folder shows. 0 with the handle set, or the error number (2 file
// not found, 3 path not found (also a name too long for the system), 4 too
// many open files, 5 access denied, a folder included, 150-162 device
// failures).
//
// Opening for reading does not wait for the writer of a FIFO: the first
// read does.
uint16_t openExistingFile(const char* name, FileHandle& handle);
// Creates the file, or empties an existing one, for writing. A FIFO without
// a reader yet is waited for, acting on the stops (text_file_seam.h) for
// caller meanwhile. One writer at a time: a disk file that is open for
// writing through here already (by another blockmap, say) is refused with
// 5 (access denied) before a byte of it changes, until that one closes it.
uint16_t createFile(const char* name, FileHandle& handle, const void* caller);

struct FileTransfer {
  enum Status : uint8_t {
    done,     // count bytes arrived, or went
    nothing,  // none for now (interrupted, or a file that takes or has none yet)
    ended,    // read: no byte is left
    failed,   // error holds the error number
  };
  Status status = done;
  size_t count = 0;
  uint16_t error = 0;
};

// One read of what is there, up to capacity bytes, or one write of up to
// count bytes; neither waits longer than the file itself makes it.
FileTransfer readSomeOf(FileHandle file, void* buffer, size_t capacity);
FileTransfer writeSomeTo(FileHandle file, const void* bytes, size_t count);
// Whether the file can be read (or written) within that many milliseconds
// (-1: as long as it takes); an interruption counts as ready.
bool fileReadyWithin(FileHandle file, bool writing, int milliseconds);
// 0 or the error number; the handle is gone either way.
uint16_t closeFile(FileHandle file);

// A disk file written up to here loses its last bytes, so that it never
// holds a line cut off; other files are left as they are, and so is a disk
// file whose end is not where the last write left it (standard output
// written within a file, or appended to by another writer since): only
// the program's own bytes go, never what stands after them.
void cutBack(FileHandle file, size_t bytes);

// Of count bytes written as lines that end with a line feed (the plain
// lines of standard output), how many run past the last line end once
// they went, `before` running past it before them: what cutBack takes of
// a line cut off.
inline size_t pastLastLineFeed(const char* bytes, size_t count, size_t before) {
  for (size_t i = count; i > 0; --i)
    if (bytes[i - 1] == '\n') return count - i;
  return before + count;
}

// A terminal, a printer, the console: written through at every write operation.
bool isCharacterDevice(FileHandle file);
// A file on disk, which writing over would destroy.
bool isDiskFile(FileHandle file);
// Whether both are the same file, or the name names the open file, under
// whatever name.
bool sameFile(FileHandle file, FileHandle other);
bool namesFile(FileHandle file, const char* name);

}  // namespace console
