/*
 * Writes numbers without a picture and builds output lines from them. The PlainNumber overloads
 * and TextLine::Plain share the same two helpers, one for integers and one for reals, so a number
 * looks the same alone and inside a line. Both helpers append sign column, digits and trailing
 * blank to the string they are given. TextLine keeps a single string, and its column is derived
 * from that string's length.
 */
#include "common/plain_number.hpp"

#include <cmath>
#include <utility>

#include "common/decimal_digits.hpp"
#include "common/errors.hpp"

namespace velkor {
namespace {

using detail::DecimalDigits;

// The 64-bit parameter lets -2147483648 be negated without overflow.
void AppendInteger(std::string& out, int64_t value) {
  out.push_back(value < 0 ? '-' : ' ');
  const DecimalDigits d =
      detail::ExactDigits(value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value));
  // Zero has no significant digits, so its "0" must be written separately.
  if (d.count == 0) {
    out.push_back('0');
  } else {
    for (int power = d.first_power; power >= 0; --power) out.push_back(d.DigitAtPower(power));
  }
  out.push_back(' ');
}

// `precision` significant digits at most; `exponent_letter` "E" or "D".
void AppendReal(std::string& out, double value, int precision, char exponent_letter) {
  if (!std::isfinite(value)) throw FatalError("Overflow");
  // Negative zero is not below 0 and gets the blank.
  out.push_back(value < 0 ? '-' : ' ');
  // The digits carry no sign, hence fabs. They are cut to 16 first and then to `precision`, so a
  // single is rounded twice.
  DecimalDigits d = detail::SixteenDigits(std::fabs(value));
  detail::RoundToDigits(d, precision);
  const int n = d.count;
  const int e = d.LastPower();
  // The value is the n digits times 10 to the power e. Fixed form is used while it fits in
  // `precision` places on either side of the point. With precision 7, 1e-7 (n 1, e -7) stays
  // fixed, but 1e7 (e + n = 8) and 1.5e-7 (e -8) take an exponent.
  if (n == 0) {
    out.push_back('0');
  } else if (e >= -precision && e <= precision && e + n <= precision) {
    // e + n is the number of digits before the point. 0.05 has n 1 and e -2, so one zero follows
    // the point; 12.5 has n 3 and e -1, so the point goes after two digits.
    if (e + n <= 0) {
      out.push_back('.');
      out.append(static_cast<size_t>(-(e + n)), '0');
      out.append(d.digits.data(), static_cast<size_t>(n));
    } else if (e >= 0) {
      out.append(d.digits.data(), static_cast<size_t>(n));
      out.append(static_cast<size_t>(e), '0');
    } else {
      out.append(d.digits.data(), static_cast<size_t>(e + n));
      out.push_back('.');
      out.append(d.digits.data() + e + n, static_cast<size_t>(-e));
    }
  } else {
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.digits.data() + 1, static_cast<size_t>(n - 1));
    }
    out.push_back(exponent_letter);
    // The point stands after the first digit, so that digit's power is the exponent.
    detail::AppendExponent(out, d.first_power);
  }
  out.push_back(' ');
}

constexpr int kSinglePrecision = 7;
constexpr int kDoublePrecision = 16;

}  // namespace

std::string PlainNumber(int16_t value) {
  std::string out;
  AppendInteger(out, value);
  return out;
}

std::string PlainNumber(int32_t value) {
  std::string out;
  AppendInteger(out, value);
  return out;
}

std::string PlainNumber(float value) {
  std::string out;
  AppendReal(out, value, kSinglePrecision, 'E');
  return out;
}

std::string PlainNumber(double value) {
  std::string out;
  AppendReal(out, value, kDoublePrecision, 'D');
  return out;
}

TextLine& TextLine::Add(std::string_view text) {
  text_.append(text);
  return *this;
}

TextLine& TextLine::Plain(int16_t value, Pad pad) {
  AppendInteger(text_, value);
  return Finish(pad);
}

TextLine& TextLine::Plain(int32_t value, Pad pad) {
  AppendInteger(text_, value);
  return Finish(pad);
}

TextLine& TextLine::Plain(float value, Pad pad) {
  AppendReal(text_, value, kSinglePrecision, 'E');
  return Finish(pad);
}

TextLine& TextLine::Plain(double value, Pad pad) {
  AppendReal(text_, value, kDoublePrecision, 'D');
  return Finish(pad);
}

TextLine& TextLine::Picture(std::string_view picture, std::span<const PictureValue> values) {
  AppendPicture(text_, picture, values);
  return *this;
}

TextLine& TextLine::Picture(std::string_view picture, std::initializer_list<PictureValue> values) {
  // The span views the list's own array, which lives until the end of the caller's full
  // expression.
  return Picture(picture, std::span<const PictureValue>(values.begin(), values.size()));
}

TextLine& TextLine::NextZone() {
  // At column 4, 3 columns are used and 11 blanks follow. At column 15 none are used, so a whole
  // zone of 14 is added and the line moves on.
  const int used = (Column() - 1) % kZoneWidth;
  text_.append(static_cast<size_t>(kZoneWidth - used), ' ');
  return *this;
}

// The exchange guarantees an empty string afterwards; a plain move would leave its content
// unspecified.
std::string TextLine::Take() { return std::exchange(text_, {}); }

}  // namespace velkor
