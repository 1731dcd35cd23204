// Tests that only the host's own build can run, skipped (and so named in
// the run) where the platform lacks what they look at.
#pragma once

#include <gtest/gtest.h>

// Emscripten's standard streams do not follow a descriptor redirected under
// them, which is how GoogleTest captures standard output and error.
#if defined(__EMSCRIPTEN__)
#define HOST_ONLY_CAPTURE() GTEST_SKIP() << "host only: captures a standard stream by its descriptor"
inline constexpr bool canCaptureStandardStreams = false;
#else
#define HOST_ONLY_CAPTURE() static_cast<void>(0)
inline constexpr bool canCaptureStandardStreams = true;
#endif

// Emscripten's files keep no locks (flock succeeds and holds nothing): on
// the page one tool at a time writes them.
#if defined(__EMSCRIPTEN__)
#define HOST_ONLY_LOCKS() GTEST_SKIP() << "host only: the page's files keep no locks"
#else
#define HOST_ONLY_LOCKS() static_cast<void>(0)
#endif
