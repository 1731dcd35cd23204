// The extended real: the 80-bit x87 format (64-bit significand, 15-bit
// exponent), each operation rounded to nearest. Every real of both tools is
// of this type; results of the ratio search depend on its exact precision.
#pragma once

#include <cfloat>

namespace console {

using Extended = long double;

static_assert(LDBL_MANT_DIG == 64, "Extended must be the 80-bit x87 format (64-bit significand)");
static_assert(FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 2, "unexpected evaluation method");

}  // namespace console
