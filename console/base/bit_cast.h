// std::bit_cast, and where the standard library does not have it yet (as
// some wasm toolchains' libraries do not), the compiler builtin it rests on.
#pragma once

#include <bit>
#include <type_traits>

namespace console {

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}
#endif

}  // namespace console
