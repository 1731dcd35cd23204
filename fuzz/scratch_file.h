// A file on disk for the targets that read through the text files, and the
// bytes that put a fuzzed part of it across the reader's buffer edge.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/text_files/text_file.h"

// Created once per process in the temporary directory, removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/fuzz-text-file-XXXXXX";
    descriptor_ = mkstemp(path_.data());
    if (descriptor_ < 0) std::abort();
  }
  ~ScratchFile() {
    close(descriptor_);
    unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes the file hold exactly these bytes.
  void hold(std::string_view bytes) {
    if (ftruncate(descriptor_, 0) != 0) std::abort();
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int descriptor_ = -1;
};

// The part alone (placement bit 0 clear), or behind filler such that it
// starts `before` bytes ahead of the end of the reader's first buffer. The
// filler is one line of 'x', closed by a line end unless placement bit 1
// is set, in which case the part's first line continues it.
inline std::string placed(uint8_t placement, uint8_t before, std::string_view part) {
  if (!(placement & 1)) return std::string(part);
  std::string bytes(static_cast<size_t>(console::fileBufferSize - before), 'x');
  if (!(placement & 2) && bytes.size() >= 2) bytes.replace(bytes.size() - 2, 2, "\r\n");
  bytes += part;
  return bytes;
}
