// The decimal digits of a number's magnitude, shared by the picture
// formatter and the plain number form so that both round the same way.
#pragma once

#include <array>
#include <cstdint>

namespace velkor::detail {

// A non-negative decimal magnitude: `count` significant digits ('0'-'9'),
// most significant first, with no trailing zeros; count 0 is zero.
// `first_power` is the power of ten of digits[0].
struct DecimalDigits {
  std::array<char, 24> digits{};
  int count = 0;
  int first_power = 0;

  int LastPower() const { return first_power - count + 1; }
  // The digit standing at 10^power, '0' outside the significant digits.
  char DigitAtPower(int power) const {
    const int index = first_power - power;
    return index >= 0 && index < count ? digits[index] : '0';
  }
};

// All digits of an integer magnitude, exactly.
DecimalDigits ExactDigits(uint64_t magnitude);

// The 16 most significant digits of a finite, non-negative double, rounded
// at the 16th digit with halves up. Singles are widened exactly before this.
DecimalDigits SixteenDigits(double magnitude);

// Keeps `keep` significant digits (zero or fewer keeps none); when the first
// digit cut off is 5 or more the last kept one is raised, carrying leftwards.
void RoundToDigits(DecimalDigits& d, int keep);

// Rounds so that no digit is left below 10^lowest_power.
inline void RoundAtPower(DecimalDigits& d, int lowest_power) {
  if (d.count > 0) RoundToDigits(d, d.first_power - lowest_power + 1);
}

// Appends the decimal exponent as sign and at least two digits ("+07",
// "-300").
template <class Out>
void AppendExponent(Out& out, int power) {
  out.push_back(power < 0 ? '-' : '+');
  const int magnitude = power < 0 ? -power : power;
  if (magnitude >= 100) out.push_back(static_cast<char>('0' + magnitude / 100));
  out.push_back(static_cast<char>('0' + magnitude / 10 % 10));
  out.push_back(static_cast<char>('0' + magnitude % 10));
}

}  // namespace velkor::detail
