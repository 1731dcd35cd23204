// What the fast paths rely on and say nowhere else: checked where
// CONSOLE_CHECK_INVARIANTS is defined (the sanitizer and fuzz builds), and
// nothing at all otherwise.
#pragma once

#if defined(CONSOLE_CHECK_INVARIANTS)
#include <cstdio>
#include <cstdlib>

namespace console {
[[noreturn]] inline void invariantBroken(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}
}  // namespace console

#define CONSOLE_INVARIANT(condition) \
  ((condition) ? static_cast<void>(0) : ::console::invariantBroken(#condition, __FILE__, __LINE__))
#else
#define CONSOLE_INVARIANT(condition) static_cast<void>(0)
#endif
