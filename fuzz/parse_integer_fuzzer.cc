// parseInteger over any text, judged by the form of what it accepts and by
// std::from_chars for the value; and the decimal and "$" texts of any 32-bit
// value, which must convert back to it.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/numbers/number_text.h"
#include "fuzz/check.h"

using console::ParsedInteger;
using console::parseInteger;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A text of the accepted form: blanks, an optional sign, then digits or "$"
// and hexadecimal digits, nothing else. Gives the digits and their base.
struct Form {
  bool matches = false;
  bool minus = false;
  int base = 10;
  std::string_view digits;
  size_t digitsAt = 0;  // 0-based
};

Form formOf(std::string_view t) {
  Form f;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) f.minus = t[i++] == '-';
  if (i < t.size() && t[i] == '$') {
    f.base = 16;
    ++i;
  }
  f.digitsAt = i;
  f.digits = t.substr(i);
  f.matches = !f.digits.empty();
  for (char c : f.digits) f.matches = f.matches && (f.base == 16 ? isHexDigit(c) : isDigit(c));
  return f;
}

void checkText(std::string_view text) {
  const ParsedInteger r = parseInteger(text);
  const std::string_view t = text.substr(0, 255);
  FUZZ_CHECK(r.errorPosition >= 0 && r.errorPosition <= static_cast<int>(t.size()) + 1);
  if (r.errorPosition != 0) FUZZ_CHECK(r.value == 0);

  const Form f = formOf(t);
  if (!f.matches) {
    FUZZ_CHECK(r.errorPosition != 0);
    return;
  }
  // Leading zeros do not count against the range.
  std::string_view significant = f.digits.substr(std::min(f.digits.find_first_not_of('0'), f.digits.size()));
  uint64_t magnitude = 0;
  const bool small = significant.size() <= 12;
  if (small && !significant.empty()) {
    auto [end, error] = std::from_chars(significant.data(), significant.data() + significant.size(), magnitude, f.base);
    FUZZ_CHECK(error == std::errc() && end == significant.data() + significant.size());
  }
  bool fits;
  int64_t expected;
  if (f.base == 16) {
    fits = small && magnitude <= 0xFFFFFFFFu;
    const uint32_t bits = static_cast<uint32_t>(magnitude);
    expected = static_cast<int32_t>(f.minus ? 0u - bits : bits);  // the bits as signed, then negated
  } else {
    fits = small && magnitude <= (f.minus ? 2147483648u : 2147483647u);
    expected = f.minus ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  }
  if (fits) {
    FUZZ_CHECK(r.errorPosition == 0);
    FUZZ_CHECK(r.value == expected);
  } else {
    // Too large: the fault lies at a digit or after the text.
    FUZZ_CHECK(r.errorPosition > static_cast<int>(f.digitsAt));
  }
}

void checkRoundTrips(int32_t value) {
  char text[32];
  int length = console::formatInteger(value, text);
  FUZZ_CHECK(length >= 1 && length <= console::maxIntegerText);
  ParsedInteger r = parseInteger({text, static_cast<size_t>(length)});
  FUZZ_CHECK(r.errorPosition == 0 && r.value == value);

  // The bit pattern in hexadecimal, and its negation with a minus.
  const uint32_t bits = static_cast<uint32_t>(value);
  static const char hex[] = "0123456789aBcDeF";
  std::string s = "$";
  for (int shift = 28; shift >= 0; shift -= 4) s += hex[(bits >> shift) & 15];
  r = parseInteger(s);
  FUZZ_CHECK(r.errorPosition == 0 && r.value == value);
  r = parseInteger("  -" + s);
  FUZZ_CHECK(r.errorPosition == 0 && r.value == static_cast<int32_t>(0u - bits));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkText({reinterpret_cast<const char*>(data), size});
  if (size >= 4) {
    int32_t value;
    std::memcpy(&value, data, sizeof value);
    checkRoundTrips(value);
  }
  return 0;
}
