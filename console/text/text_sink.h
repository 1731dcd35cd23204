// Where the formatted write operations send their text: the console
// (console.h) or an output text file (text_files/text_file.h), each its own kind of sink.
#pragma once

#include <string_view>

namespace console {

class TextSink {
 public:
  // One write operation: padding blanks, then the text, visible or handed
  // on as the sink promises when it returns. caller is the place in the tool
  // that called the write operation, for the failure report of a sink that
  // fails.
  virtual void write(int padding, std::string_view text, const void* caller) = 0;

 protected:
  ~TextSink() = default;
};

}  // namespace console
