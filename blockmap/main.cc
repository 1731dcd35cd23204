#include "blockmap/report.h"
#include "console/console.h"

int main() {
  console::initConsole();
  blockmap::runBlockReport();
}
