/*
 * Formats values through a picture string. AppendPicture drives the work: ScanToField copies
 * literals and parses the next field, then WriteField sends the value to WriteText or WriteNumber.
 * Numbers travel as decimal digits plus a separate sign, so rounding acts on the magnitude alone.
 * WriteNumber falls back to WriteExponential when a value is far too wide for its field. Output is
 * appended as it is produced, so an exception leaves the part already written in the caller's
 * string.
 */
#include "common/picture.hpp"

#include <cmath>
#include <stdexcept>

#include "common/decimal_digits.hpp"
#include "common/errors.hpp"

namespace velkor {
namespace {

using detail::DecimalDigits;

// One parsed field. ScanToField assigns a fresh Field each time, so no counts carry over from the
// field before.
struct Field {
  enum class Kind { kText, kFirstChar, kNumber } kind = Kind::kText;
  int text_width = 0;
  // Number fields.
  int digit_positions = 0;  // "#" before the point
  int comma_columns = 0;    // "," among them, one column each
  bool has_point = false;
  int decimals = 0;
  bool trailing_sign = false;

  // The trailing sign is left out: its column is written in addition to these, whether the number
  // is negative or not.
  int ContentColumns() const {
    return digit_positions + comma_columns + (has_point ? 1 + decimals : 0);
  }
};

// Copies literal characters of `picture` from `pos` to `out` until a field
// starts; returns false at the end of the picture.
bool ScanToField(std::string_view picture, size_t& pos, std::string& out, Field& field) {
  const size_t n = picture.size();
  while (pos < n) {
    const char c = picture[pos];
    if (c == '_') {
      // A lone "_" at the very end has nothing to escape and stays itself.
      out.push_back(pos + 1 < n ? picture[pos + 1] : c);
      pos += 2;
      continue;
    }
    if (c == '!') {
      field = Field{Field::Kind::kFirstChar};
      ++pos;
      return true;
    }
    if (c == '\\') {
      // The width counts both backslashes, so two of them around three blanks make 5 columns. If
      // anything but blanks comes before the closing one, the backslash is copied as a literal.
      size_t end = pos + 1;
      while (end < n && picture[end] == ' ') ++end;
      if (end < n && picture[end] == '\\') {
        field = Field{Field::Kind::kText, static_cast<int>(end - pos + 1)};
        pos = end + 1;
        return true;
      }
    } else if (c == '#' || (c == '.' && pos + 1 < n && picture[pos + 1] == '#')) {
      // A point opens a field only when "#" follows, so a full stop in running text stays a
      // literal. Within a field the first point is taken even with no "#" after it, and a second
      // one ends the field.
      field = Field{Field::Kind::kNumber};
      while (pos < n) {
        const char p = picture[pos];
        if (p == '#') {
          ++(field.has_point ? field.decimals : field.digit_positions);
        } else if (p == ',' && !field.has_point && field.digit_positions > 0) {
          ++field.comma_columns;
        } else if (p == '.' && !field.has_point) {
          field.has_point = true;
        } else {
          break;
        }
        ++pos;
      }
      if (pos < n && picture[pos] == '-') {
        field.trailing_sign = true;
        ++pos;
      }
      return true;
    }
    out.push_back(c);
    ++pos;
  }
  return false;
}

void WriteText(std::string& out, const Field& field, const std::string& text) {
  if (field.kind == Field::Kind::kFirstChar) {
    // An empty text still fills its column, so the layout holds.
    out.push_back(text.empty() ? ' ' : text.front());
    return;
  }
  const size_t width = static_cast<size_t>(field.text_width);
  // Longer text is cut to the width, shorter text is padded on the right.
  out.append(text, 0, width);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// Too wide by more than four columns: "%", a sign column, the leading digits
// in the digit positions and the decimals, then the exponent.
void WriteExponential(std::string& out, const Field& field, DecimalDigits d, bool negative,
                      char exponent_letter) {
  // Without a trailing sign, one digit position is given up for the sign column.
  int lead = field.trailing_sign ? field.digit_positions : field.digit_positions - 1;
  if (lead < 0) lead = 0;
  // A field without room for any digit would lose the value; show one.
  if (lead + field.decimals == 0) lead = 1;
  detail::RoundToDigits(d, lead + field.decimals);
  // Must follow the rounding, which can carry into a new power of ten. In "###", 123456789 keeps
  // the digits 12 with exponent 8 - 2 + 1 = 7 and prints as "% 12E+07"; 999999999 becomes 1 at
  // 10^9 and prints as "% 10E+08".
  const int power = d.first_power - lead + 1;

  out.push_back('%');
  if (!field.trailing_sign) out.push_back(negative ? '-' : ' ');
  int index = 0;
  for (; index < lead; ++index) out.push_back(index < d.count ? d.digits[index] : '0');
  if (field.has_point) {
    out.push_back('.');
    for (; index < lead + field.decimals; ++index) {
      out.push_back(index < d.count ? d.digits[index] : '0');
    }
  }
  out.push_back(exponent_letter);
  detail::AppendExponent(out, power);
  if (field.trailing_sign) out.push_back(negative ? '-' : ' ');
}

void WriteNumber(std::string& out, const Field& field, const DecimalDigits& exact,
                 bool negative, char exponent_letter) {
  // Rounds a copy, because the exponential form has to round the unrounded digits to a different
  // length.
  DecimalDigits d = exact;
  detail::RoundAtPower(d, -field.decimals);

  // Counted after rounding: 0.996 in "#.##" has become 1.00 and needs an integer digit.
  const int integer_digits = d.count > 0 && d.first_power >= 0 ? d.first_power + 1 : 0;
  // Without a point a value below 1 still needs its single 0.
  const int written_digits = integer_digits == 0 && !field.has_point ? 1 : integer_digits;
  // A single "," in the field turns on all the separators: 4 digits take one, 7 take two.
  const int commas = field.comma_columns > 0 && written_digits > 3 ? (written_digits - 1) / 3 : 0;
  const bool leading_sign = negative && !field.trailing_sign;
  const int needed = (leading_sign ? 1 : 0) + written_digits + commas +
                     (field.has_point ? 1 + field.decimals : 0);
  const int available = field.ContentColumns();

  // In "##", 12345 needs 5 columns, within 2 + 4, and prints as "%12345"; 1234567 needs 7 and goes
  // exponential.
  if (needed > available + 4) {
    WriteExponential(out, field, exact, negative, exponent_letter);
    return;
  }
  bool leading_zero = false;
  if (needed <= available) {
    int free = available - needed;
    // The 0 before the point is optional and only uses a spare column: 0.5 prints as " 0.50" in
    // "##.##" but as ".50" in ".##", and -0.5 as "-.50" in "#.##".
    if (field.has_point && integer_digits == 0 && free > 0) {
      leading_zero = true;
      --free;
    }
    out.append(static_cast<size_t>(free), ' ');
  } else {
    // Never cut: the whole number, flagged, pushing the rest of the line on.
    out.push_back('%');
  }
  if (leading_sign) out.push_back('-');
  if (leading_zero || written_digits > integer_digits) out.push_back('0');
  for (int power = integer_digits - 1; power >= 0; --power) {
    out.push_back(d.DigitAtPower(power));
    if (commas > 0 && power > 0 && power % 3 == 0) out.push_back(',');
  }
  if (field.has_point) {
    out.push_back('.');
    for (int power = -1; power >= -field.decimals; --power) out.push_back(d.DigitAtPower(power));
  }
  if (field.trailing_sign) out.push_back(negative ? '-' : ' ');
}

// Callers pass int16_t and int32_t values, so even the lowest of them can be negated in 64 bits.
uint64_t Magnitude(int64_t v) { return v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v); }

DecimalDigits RealDigits(double v) {
  // An infinite or undefined result is what the old arithmetic stopped on.
  if (!std::isfinite(v)) throw FatalError("Overflow");
  return detail::SixteenDigits(std::fabs(v));
}

void WriteField(std::string& out, const Field& field, const PictureValue& value) {
  if (field.kind != Field::Kind::kNumber) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) throw std::invalid_argument("number written into a picture text field");
    WriteText(out, field, *text);
    return;
  }
  // The case numbers are positions in the PictureValue variant; reordering its types means
  // changing them too.
  switch (value.index()) {
    case 0: {
      const int16_t v = std::get<int16_t>(value);
      WriteNumber(out, field, detail::ExactDigits(Magnitude(v)), v < 0, 'E');
      return;
    }
    case 1: {
      const int32_t v = std::get<int32_t>(value);
      WriteNumber(out, field, detail::ExactDigits(Magnitude(v)), v < 0, 'E');
      return;
    }
    case 2: {
      const float v = std::get<float>(value);
      // The float is widened without loss, so digits beyond single precision can show in a wide
      // field.
      WriteNumber(out, field, RealDigits(v), v < 0, 'E');
      return;
    }
    case 3: {
      const double v = std::get<double>(value);
      WriteNumber(out, field, RealDigits(v), v < 0, 'D');
      return;
    }
    default:
      throw std::invalid_argument("text written into a picture number field");
  }
}

}  // namespace

void AppendPicture(std::string& out, std::string_view picture,
                   std::span<const PictureValue> values) {
  size_t next_value = 0;
  size_t pos = 0;
  bool has_field = false;
  Field field;
  for (;;) {
    if (!ScanToField(picture, pos, out, field)) {
      if (next_value == values.size()) return;
      // Without this check, restarting a picture that has no fields would loop forever, since no
      // value would ever be used up.
      if (!has_field) throw std::invalid_argument("values for a picture without fields");
      pos = 0;
      continue;
    }
    has_field = true;
    // Tested after the scan, so the literals before this field are already written. With no values
    // at all, that leading text is the whole output.
    if (next_value == values.size()) return;
    WriteField(out, field, values[next_value++]);
  }
}

std::string FormatPicture(std::string_view picture, std::span<const PictureValue> values) {
  std::string out;
  AppendPicture(out, picture, values);
  return out;
}

std::string FormatPicture(std::string_view picture, std::initializer_list<PictureValue> values) {
  // The span borrows the list's array, which lives until the call ends; the returned string holds
  // its own copy.
  return FormatPicture(picture, std::span<const PictureValue>(values.begin(), values.size()));
}

}  // namespace velkor
