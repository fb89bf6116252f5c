#include "common/decimal_digits.hpp"

#include <bit>
#include <charconv>
#include <system_error>

namespace velkor::detail {
namespace {

void StripTrailingZeros(DecimalDigits& d) {
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
}

void SetFromInteger(DecimalDigits& d, uint64_t value, int last_power) {
  char reversed[20];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) d.digits[i] = reversed[n - 1 - i];
  d.count = n;
  d.first_power = last_power + n - 1;
  StripTrailingZeros(d);
}

// The library's 16-digit conversion breaks an exact tie to even, but our rule
// raises on a 5. A tie needs the exact binary value to have exactly 17
// significant digits: with x = m * 2^-p (m odd) those are the digits of
// m * 5^p, which stays small enough to check only for p <= 24.
bool FixExactTie(DecimalDigits& d, double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const int biased = static_cast<int>(bits >> 52);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int q = biased == 0 ? -1074 : biased - 1075;
  if (biased != 0) m |= uint64_t{1} << 52;
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  q += zeros;
  if (q >= 0 || q < -24) return false;
  uint64_t n = m;
  for (int i = 0; i < -q; ++i) {
    if (__builtin_mul_overflow(n, uint64_t{5}, &n)) return false;
  }
  constexpr uint64_t k1e16 = 10'000'000'000'000'000ULL;
  if (n < k1e16 || n >= 10 * k1e16) return false;
  // n ends in 5: keep its first 16 digits and raise the last.
  SetFromInteger(d, n / 10 + 1, q + 1);
  return true;
}

}  // namespace

DecimalDigits ExactDigits(uint64_t magnitude) {
  DecimalDigits d;
  if (magnitude != 0) SetFromInteger(d, magnitude, 0);
  return d;
}

DecimalDigits SixteenDigits(double magnitude) {
  DecimalDigits d;
  if (magnitude == 0) return d;
  if (FixExactTie(d, magnitude)) return d;
  // "d.ddddddddddddddde+XXX"
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, magnitude,
                                    std::chars_format::scientific, 15);
  d.digits[0] = buf[0];
  for (int i = 1; i < 16; ++i) d.digits[i] = buf[i + 1];
  d.count = 16;
  int power = 0;
  std::from_chars(buf + 18 + (buf[18] == '+'), result.ptr, power);
  d.first_power = power;
  StripTrailingZeros(d);
  return d;
}

void RoundToDigits(DecimalDigits& d, int keep) {
  if (keep >= d.count) return;
  if (keep < 0) {
    d.count = 0;
    return;
  }
  const bool raise = d.digits[keep] >= '5';
  d.count = keep;
  if (!raise) {
    StripTrailingZeros(d);
    return;
  }
  int i = keep - 1;
  while (i >= 0 && d.digits[i] == '9') --i;
  if (i < 0) {
    d.digits[0] = '1';
    d.count = 1;
    ++d.first_power;
    return;
  }
  ++d.digits[i];
  d.count = i + 1;
}

}  // namespace velkor::detail
