// The ratio search: the fraction with a smaller denominator that comes
// closest to numerator/denominator from below, and its deviation in percent.
#pragma once

#include <cstdint>

#include "console/numbers/extended.h"

namespace ratix {

using console::Extended;

// The search the calculator uses: the same terms and the same deviation, bit
// for bit, as approximateRatioByScan, at a cost that grows only with the
// logarithm of the denominator.
void approximateRatio(int32_t& numerator, int32_t& denominator, console::SoftExtended& deviation);

// The defined scan, literally: one candidate per denominator from
// denominator - 1 down. The reference the fast search is tested against.
void approximateRatioByScan(int32_t& numerator, int32_t& denominator, console::SoftExtended& deviation);

#ifdef CONSOLE_X87_LONG_DOUBLE
// The same two over the hardware type, where there is one, whichever type
// Extended is: so that tests and benchmarks can set the two side by side.
void approximateRatio(int32_t& numerator, int32_t& denominator, long double& deviation);
void approximateRatioByScan(int32_t& numerator, int32_t& denominator, long double& deviation);
#endif

}  // namespace ratix
