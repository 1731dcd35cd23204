/*
 * Hands arguments, when given, to runWithArguments, whose result is the exit code; otherwise runs
 * runCalculator.
 */
#include <cstdio>

#include "console/system/process.h"
#include "ratix/calculator.h"
#include "ratix/command_line.h"

int main(int argc, char** argv) {
  console::openClosedStandardStreams();
  if (argc > 1) return ratix::runWithArguments(argc, argv, stdout, stderr);
  ratix::runCalculator();
}
