#include "console/system/file_io.h"
#include "console/system/error_numbers.h"

#include <windows.h>

#include <cstring>

#include "console/system/windows_errors.h"
#include "console/text/cp437.h"
#include "console/text/text.h"

namespace console {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle fileOf(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

uint16_t lastError(FileAccess access) { return fileErrorOfWindowsError(GetLastError(), access); }

// The typed name as the system gets it: UTF-16, each code page 437 byte its
// glyph.
struct SystemPath {
  wchar_t units[Text::capacity + 1];
};

SystemPath systemPath(const char* name) {
  SystemPath path;
  size_t i = 0;
  for (; name[i] != 0 && i < Text::capacity; ++i)
    path.units[i] = static_cast<wchar_t>(cp437ToUnicode(static_cast<uint8_t>(name[i])));
  path.units[i] = 0;
  return path;
}

bool identityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) != 0;
}

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

FileHandle standardInputFile() { return fileOf(GetStdHandle(STD_INPUT_HANDLE)); }
FileHandle standardOutputFile() { return fileOf(GetStdHandle(STD_OUTPUT_HANDLE)); }

uint16_t openExistingFile(const char* name, FileHandle& handle) {
  const SystemPath path = systemPath(name);
  // Shared for writing too: a listing another program has open still reads.
  const HANDLE h = CreateFileW(path.units, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastError(FileAccess::reading);
  BY_HANDLE_FILE_INFORMATION info;
  if (identityOf(h, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return accessDenied;
  }
  handle = fileOf(h);
  return 0;
}

uint16_t createFile(const char* name, FileHandle& handle, const void*) {
  const SystemPath path = systemPath(name);
  // Readers are no obstacle, but one writer at a time: a second open for
  // writing fails with a sharing violation (5) before CREATE_ALWAYS has
  // emptied anything, as the POSIX side's lock refuses it.
  const HANDLE h = CreateFileW(path.units, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastError(FileAccess::writing);
  handle = fileOf(h);
  return 0;
}

FileTransfer readSomeOf(FileHandle file, void* buffer, size_t capacity) {
  FileTransfer result;
  DWORD got = 0;
  const DWORD want = capacity > 0x10000000 ? 0x10000000 : static_cast<DWORD>(capacity);
  if (!ReadFile(handleOf(file), buffer, want, &got, nullptr)) {
    result.error = lastError(FileAccess::reading);
    // A pipe whose writer has gone has ended.
    result.status = result.error == 0 ? FileTransfer::ended : FileTransfer::failed;
    return result;
  }
  result.count = got;
  result.status = got == 0 ? FileTransfer::ended : FileTransfer::done;
  return result;
}

FileTransfer writeSomeTo(FileHandle file, const void* bytes, size_t count) {
  FileTransfer result;
  DWORD written = 0;
  const DWORD part = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
  if (!WriteFile(handleOf(file), bytes, part, &written, nullptr)) {
    result.status = FileTransfer::failed;
    result.error = lastError(FileAccess::writing);
    return result;
  }
  result.count = written;
  if (written == 0 && count > 0) {
    result.status = FileTransfer::failed;  // nothing taken and no reason given: no room
    result.error = diskWriteError;
  }
  return result;
}

// Disk files and consoles are read at once; only a pipe makes a reader
// wait, and its handle says nothing of its data: it is looked at now and then.
bool fileReadyWithin(FileHandle file, bool writing, int milliseconds) {
  const HANDLE h = handleOf(file);
  if (writing || GetFileType(h) != FILE_TYPE_PIPE) return true;
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(milliseconds < 0 ? 0 : milliseconds);
  for (;;) {
    DWORD available = 0;
    // A pipe whose writer has gone is ready too: the read finds its end.
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
    if (milliseconds >= 0 && GetTickCount64() >= until) return false;
    Sleep(5);
  }
}

uint16_t closeFile(FileHandle file) { return CloseHandle(handleOf(file)) ? 0 : lastError(FileAccess::writing); }

void cutBack(FileHandle file, size_t bytes) {
  const HANDLE h = handleOf(file);
  if (bytes == 0 || GetFileType(h) != FILE_TYPE_DISK) return;
  LARGE_INTEGER size, here, none;
  none.QuadPart = 0;
  if (!GetFileSizeEx(h, &size) || !SetFilePointerEx(h, none, &here, FILE_CURRENT)) return;
  if (here.QuadPart != size.QuadPart || here.QuadPart < static_cast<LONGLONG>(bytes)) return;
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(bytes);
  if (SetFilePointerEx(h, back, nullptr, FILE_CURRENT)) SetEndOfFile(h);
}

bool isCharacterDevice(FileHandle file) { return GetFileType(handleOf(file)) == FILE_TYPE_CHAR; }

bool isDiskFile(FileHandle file) { return GetFileType(handleOf(file)) == FILE_TYPE_DISK; }

bool sameFile(FileHandle file, FileHandle other) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return identityOf(handleOf(file), a) && identityOf(handleOf(other), b) && sameIdentity(a, b);
}

bool namesFile(FileHandle file, const char* name) {
  const SystemPath path = systemPath(name);
  // No access asked for: only the file's identity is wanted, whoever has it open.
  const HANDLE h = CreateFileW(path.units, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  const bool same = identityOf(handleOf(file), a) && identityOf(h, b) && sameIdentity(a, b);
  CloseHandle(h);
  return same;
}

}  // namespace console
