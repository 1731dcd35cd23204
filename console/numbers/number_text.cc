#include "console/numbers/number_text.h"

#include <cstdint>

namespace console {

namespace {

// A natural number in little-endian 32-bit words, big enough for the exact
// decimal conversion of any normal extended value: the largest is below
// 2^16384, the smallest is M * 5^16445 / 10^16445 with M below 2^64, which
// takes 64 + 16445 * log2(5) < 38248 bits.
constexpr int bigWords = 1200;

struct BigNatural {
  uint32_t word[bigWords];
  int size;  // words in use; word[size - 1] is not 0 unless size is 0
};

void setSmall(BigNatural& n, uint64_t value) {
  n.word[0] = static_cast<uint32_t>(value);
  n.word[1] = static_cast<uint32_t>(value >> 32);
  n.size = n.word[1] != 0 ? 2 : n.word[0] != 0 ? 1 : 0;
}

void multiplySmall(BigNatural& n, uint32_t factor) {
  uint64_t carry = 0;
  for (int i = 0; i < n.size; ++i) {
    uint64_t t = static_cast<uint64_t>(n.word[i]) * factor + carry;
    n.word[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) n.word[n.size++] = static_cast<uint32_t>(carry);
}

void shiftLeft(BigNatural& n, int bits) {
  if (n.size == 0 || bits == 0) return;
  int wordShift = bits / 32;
  int bitShift = bits % 32;
  if (bitShift != 0) {
    uint32_t carry = 0;
    for (int i = 0; i < n.size; ++i) {
      uint32_t w = n.word[i];
      n.word[i] = (w << bitShift) | carry;
      carry = w >> (32 - bitShift);
    }
    if (carry != 0) n.word[n.size++] = carry;
  }
  if (wordShift != 0) {
    for (int i = n.size - 1; i >= 0; --i) n.word[i + wordShift] = n.word[i];
    for (int i = 0; i < wordShift; ++i) n.word[i] = 0;
    n.size += wordShift;
  }
}

// Divides n in place; returns the remainder.
uint32_t divideSmall(BigNatural& n, uint32_t divisor) {
  uint64_t remainder = 0;
  for (int i = n.size - 1; i >= 0; --i) {
    uint64_t current = (remainder << 32) | n.word[i];
    n.word[i] = static_cast<uint32_t>(current / divisor);
    remainder = current % divisor;
  }
  while (n.size > 0 && n.word[n.size - 1] == 0) --n.size;
  return static_cast<uint32_t>(remainder);
}

constexpr uint32_t billion = 1000000000;

int digitCount(uint32_t v) {
  int count = 1;
  while (v >= 10) {
    v /= 10;
    ++count;
  }
  return count;
}

// The leading decimal digits of a natural number, how many digits it has in
// all and whether any digit after the kept ones is not 0.
struct LeadingDigits {
  uint8_t digit[36];
  int kept;
  int total;
  bool restNonZero;
};

LeadingDigits leadingDigits(BigNatural& n) {
  // Nine digits at a time from the low end; only the top four groups are
  // kept (at least 28 digits once a group has been dropped), the groups
  // below them only count and tell whether they are all zero.
  uint32_t group[4] = {0, 0, 0, 0};  // group[0] the highest seen so far
  int groups = 0;
  int dropped = 0;
  bool droppedNonZero = false;
  while (n.size > 0) {
    uint32_t g = divideSmall(n, billion);
    if (groups == 4) {
      droppedNonZero = droppedNonZero || group[3] != 0;
      ++dropped;
      --groups;
    }
    for (int i = groups; i > 0; --i) group[i] = group[i - 1];
    group[0] = g;
    ++groups;
  }

  LeadingDigits lead{};
  lead.restNonZero = droppedNonZero;
  if (groups == 0) {
    lead.digit[0] = 0;
    lead.kept = 1;
    lead.total = 1;
    return lead;
  }
  int top = digitCount(group[0]);
  int kept = 0;
  for (int g = 0; g < groups; ++g) {
    int width = g == 0 ? top : 9;
    uint32_t v = group[g];
    for (int i = width - 1; i >= 0; --i) {
      lead.digit[kept + i] = static_cast<uint8_t>(v % 10);
      v /= 10;
    }
    kept += width;
  }
  lead.kept = kept;
  lead.total = kept + 9 * dropped;
  return lead;
}

}  // namespace

int formatInteger(int32_t value, char* out) {
  const int length = decimalLength(value);
  putDecimal(out, value, length);
  return length;
}

DecimalDigits decimalDigits(Extended value) {
  DecimalDigits result{};
  const ExtendedBits bits = bitsOf(value);
  const bool integerBit = (bits.significand >> 63) != 0;
  int exponent = bits.signExponent & exponentMask;
  // The x87 unit reads a pseudo-denormal (exponent 0, integer bit set) as
  // the normal number of exponent 1, and rejects an unnormal (integer bit
  // clear above exponent 0) as an invalid operand, as it does NaNs.
  if (exponent == 0 && integerBit) exponent = 1;
  if (exponent == 0 || exponent == exponentMask || !integerBit)
    return result;  // zero, subnormal, infinite, NaN, unnormal

  // |value| = mantissa * 2^binaryExponent exactly, mantissa a 64-bit integer.
  uint64_t mantissa = bits.significand;
  int binaryExponent = exponent - exponentBias - 63;
  while ((mantissa & 1) == 0 && binaryExponent < 0) {
    mantissa >>= 1;
    ++binaryExponent;
  }

  // magnitude = whole * 10^decimalShift with whole a natural number:
  // mantissa * 2^b, or mantissa * 5^-b / 10^-b for negative b.
  BigNatural whole;
  setSmall(whole, mantissa);
  int decimalShift = 0;
  if (binaryExponent >= 0) {
    shiftLeft(whole, binaryExponent);
  } else {
    int fives = -binaryExponent;
    for (; fives >= 13; fives -= 13) multiplySmall(whole, 1220703125u);  // 5^13
    uint32_t rest = 1;
    for (; fives > 0; --fives) rest *= 5;
    multiplySmall(whole, rest);
    decimalShift = binaryExponent;
  }

  LeadingDigits lead = leadingDigits(whole);
  result.exponent = lead.total - 1 + decimalShift;
  for (int i = 0; i < 18 && i < lead.kept; ++i) result.digit[i] = lead.digit[i];
  if (lead.kept <= 18) return result;

  // Nearest, and on an exact tie the even 18th digit: the same rule as the
  // extended arithmetic's own rounding.
  int next = lead.digit[18];
  bool beyond = lead.restNonZero;
  for (int i = 19; i < lead.kept && !beyond; ++i) beyond = lead.digit[i] != 0;
  bool roundUp = next > 5 || (next == 5 && (beyond || (result.digit[17] & 1) != 0));
  if (roundUp) {
    int i = 17;
    while (i >= 0 && result.digit[i] == 9) result.digit[i--] = 0;
    if (i >= 0) {
      ++result.digit[i];
    } else {
      result.digit[0] = 1;
      ++result.exponent;
    }
  }
  return result;
}

int formatReal(Extended value, int decimals, char* out) {
  if (decimals > 18) decimals = 18;
  if (decimals < 0) decimals = 0;
  int length = 0;
  auto put = [&](char c) { out[length++] = c; };

  bool negative = signBit(value);
  if (isNaN(value)) {
    for (char c : {'N', 'A', 'N'}) put(c);
    return length;
  }
  if (isInfinite(value)) {
    if (negative) put('-');
    for (char c : {'I', 'N', 'F'}) put(c);
    return length;
  }

  // Below 2^-66 (about 1.4 * 10^-20) even 18 decimals show only zeros,
  // whatever the digits: no need for the long exact conversion of the
  // smallest values.
  const bool tiny = (bitsOf(value).signExponent & exponentMask) < exponentBias - 66;
  DecimalDigits d = tiny ? DecimalDigits{} : decimalDigits(value);
  uint8_t* digit = d.digit;
  int e = d.exponent;

  if (e >= 36) {
    put(negative ? '-' : ' ');
    put(static_cast<char>('0' + digit[0]));
    put('.');
    for (int i = 1; i < 18; ++i) put(static_cast<char>('0' + digit[i]));
    put('E');
    put(e < 0 ? '-' : '+');
    int magnitude = e < 0 ? -e : e;
    for (int scale = 1000; scale > 0; scale /= 10) put(static_cast<char>('0' + magnitude / scale % 10));
    return length;
  }

  // Half away from zero at the last digit shown, applied to the 18 digits.
  int kept = decimals + e + 1;
  if (kept < 0) {
    for (int i = 0; i < 18; ++i) digit[i] = 0;
  } else if (kept < 18) {
    bool roundUp = digit[kept] >= 5;
    for (int i = kept; i < 18; ++i) digit[i] = 0;
    if (roundUp) {
      int i = kept - 1;
      while (i >= 0 && digit[i] == 9) digit[i--] = 0;
      if (i >= 0) {
        ++digit[i];
      } else {
        digit[0] = 1;
        ++e;
      }
    }
  }

  auto digitFor = [&](int power) -> char {  // the digit standing for 10^power
    int index = e - power;
    return index >= 0 && index < 18 ? static_cast<char>('0' + digit[index]) : '0';
  };
  if (negative) put('-');
  if (e < 0) {
    put('0');
  } else {
    for (int power = e; power >= 0; --power) put(digitFor(power));
  }
  if (decimals > 0) {
    put('.');
    for (int power = -1; power >= -decimals; --power) put(digitFor(power));
  }
  return length;
}

ParsedInteger parseInteger(std::string_view text) {
  // One or two decimal digits, as a listing's block numbers are, without
  // the walk below: blockmap converts one for every block.
  auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); };
  if (text.size() == 1 && digit(text[0]) < 10) return {static_cast<int32_t>(digit(text[0])), 0};
  if (text.size() == 2 && digit(text[0]) < 10 && digit(text[1]) < 10)
    return {static_cast<int32_t>(digit(text[0]) * 10 + digit(text[1])), 0};
  // Texts hold at most 255 characters; this keeps every position in range.
  if (text.size() > 255) text = text.substr(0, 255);
  const int length = static_cast<int>(text.size());
  auto at = [&](int i) { return static_cast<unsigned char>(text[i]); };
  auto fail = [](int index) {  // index is 0-based; positions are 1-based
    ParsedInteger r;
    r.errorPosition = static_cast<int16_t>(index + 1);
    return r;
  };

  int i = 0;
  while (i < length && at(i) == ' ') ++i;
  if (i == length) return fail(i);
  bool minus = false;
  if (at(i) == '+' || at(i) == '-') {
    minus = at(i) == '-';
    ++i;
    if (i == length) return fail(i);
  }

  if (at(i) == '$') {
    ++i;
    if (i == length) return fail(i);
    uint32_t bits = 0;
    for (; i < length; ++i) {
      unsigned c = at(i);
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        return fail(i);
      }
      if ((bits & 0xF0000000u) != 0) return fail(i);
      bits = (bits << 4) | digit;
    }
    ParsedInteger r;
    // Negation of the bit pattern wraps: -$80000000 stays -2147483648.
    uint32_t pattern = minus ? 0u - bits : bits;
    r.value = static_cast<int32_t>(pattern);
    return r;
  }

  uint32_t value = 0;
  for (; i < length; ++i) {
    unsigned c = at(i);
    if (c < '0' || c > '9') return fail(i);
    if (value >= 0x10000000u) return fail(i);
    value = value * 10 + (c - '0');
  }
  if (value > (minus ? 2147483648u : 2147483647u)) return fail(length);
  ParsedInteger r;
  r.value = static_cast<int32_t>(minus ? 0u - value : value);
  return r;
}

int32_t truncateToInteger(Extended x) {
  if (isNaN(x)) return 0;
  if (x >= Extended(INT64_C(2147483648))) return INT32_MAX;
  if (x <= Extended(INT64_C(-2147483649))) return INT32_MIN;
  return static_cast<int32_t>(truncateToInt64(x));
}

}  // namespace console
