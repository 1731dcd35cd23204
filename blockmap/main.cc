#include <cstdio>

#include "blockmap/command_line.h"
#include "blockmap/report.h"
#include "console/console.h"

int main(int argc, char** argv) {
  if (argc > 1) return blockmap::runWithArguments(argc, argv, stdout, stderr);
  console::initConsole();
  blockmap::runBlockReport();
}
