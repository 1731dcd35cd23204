/*
 * Opens closed standard streams first, then lets arguments choose the command line, or none the
 * terminal.
 */
#include <cstdio>

#include "blockmap/command_line.h"
#include "blockmap/run.h"
#include "console/console.h"
#include "console/system/process.h"

int main(int argc, char** argv) {
  console::openClosedStandardStreams();
  if (argc > 1) return blockmap::runWithArguments(argc, argv, stdout, stderr);
  console::initConsole();
  blockmap::runBlockReport();
}
