#include "ratix/calculator.h"

int main() { ratix::runCalculator(); }
