// The code address that the calling function returns to: the location that
// the failure report gives for the operation a tool called. WebAssembly has
// no such address (its code is no memory): there it is null, and every
// report says 0000:0000.
#pragma once

#if defined(__wasm__)
#define CONSOLE_RETURN_ADDRESS() static_cast<const void*>(nullptr)
#else
#define CONSOLE_RETURN_ADDRESS() __builtin_return_address(0)
#endif

namespace console {

// Whether the failure report's locations are code addresses.
#if defined(__wasm__)
constexpr bool codeAddressesKnown = false;
#else
constexpr bool codeAddressesKnown = true;
#endif

}  // namespace console
