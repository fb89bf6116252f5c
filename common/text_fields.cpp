#include "common/text_fields.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "common/errors.hpp"

namespace velkor {
namespace {

constexpr char kEndOfFileMark = 26;

// Compares characters directly, so the result depends neither on the locale nor on the sign of
// char.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Normalises line ends to '\n' in place, drops everything from the first
// end-of-file mark on and ends an unended last line, so that every form of a
// file reads as its CR LF form does.
void NormaliseText(std::string& text) {
  // Writing in place is possible because each step reads at least one character and writes exactly
  // one, so `out` cannot overtake `in`.
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    const char c = text[in];
    if (c == kEndOfFileMark) break;
    if (c == '\r') {
      // CR LF counts as one line end; without this step it would produce an extra empty line.
      if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
      text[out++] = '\n';
    } else {
      text[out++] = c;
    }
  }
  text.resize(out);
  // An empty text stays empty, so that the reader is at its end from the start instead of holding
  // one empty line.
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  c = Upper(c);
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The number text of `text`, parsed as T. `subject` names the file for the
// overflow report.
template <class T>
T ParseNumber(std::string_view text, const std::string& subject) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;

  // "&" without H or O falls through to the decimal part, finds no digit there and reads as 0.
  if (i + 1 < n && text[i] == '&' && (Upper(text[i + 1]) == 'H' || Upper(text[i + 1]) == 'O')) {
    const int base = Upper(text[i + 1]) == 'H' ? 16 : 8;
    // A double cannot wrap round as an integer would, so a long run of digits simply grows past
    // the limit and is caught below. &HFFFF is therefore 65535, never -1.
    double value = 0;
    for (i += 2; i < n; ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0 || digit >= base) break;
      value = value * base + digit;
    }
    if (value > std::numeric_limits<T>::max()) throw FatalError("Overflow", subject);
    return static_cast<T>(value);
  }

  // Gather the accepted characters in the form from_chars takes.
  std::string number;
  number.reserve(32);
  // from_chars does not accept a leading "+", so only a minus is copied.
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number.push_back('-');
    ++i;
  }
  int integer_digits = 0;   // after leading zeros
  int leading_fraction_zeros = 0;
  bool nonzero = false;
  int digits = 0;
  for (; i < n && IsDigit(text[i]); ++i, ++digits) {
    number.push_back(text[i]);
    if (text[i] != '0') nonzero = true;
    if (nonzero) ++integer_digits;
  }
  if (i < n && text[i] == '.') {
    number.push_back('.');
    for (++i; i < n && IsDigit(text[i]); ++i, ++digits) {
      number.push_back(text[i]);
      if (text[i] != '0') nonzero = true;
      if (!nonzero) ++leading_fraction_zeros;
    }
  }
  // Catches "-", "." and plain text before from_chars is called, which would reject them.
  if (digits == 0) return T{0};

  int exponent = 0;
  if (i < n && (Upper(text[i]) == 'E' || Upper(text[i]) == 'D')) {
    size_t j = i + 1;
    bool negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    // The exponent counts only if it has a digit, so "1E+" reads as 1.
    if (j < n && IsDigit(text[j])) {
      for (; j < n && IsDigit(text[j]); ++j) {
        // Far beyond any range already; capping keeps the int from overflowing.
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
      }
      if (negative) exponent = -exponent;
      // The letter is written as 'e' in either case, since from_chars does not know D.
      number.push_back('e');
      number.append(std::to_string(exponent));
    }
  }

  T value{};
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // The error code is the same for too large and too small, so the decimal magnitude decides.
    // 1E400 has one integer digit and gives 401, an overflow; 1E-99999 gives -99998 and becomes
    // zero.
    const int magnitude = (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
    if (magnitude > 0) throw FatalError("Overflow", subject);
    return number[0] == '-' ? -T{0} : T{0};  // too small: it is zero
  }
  return value;
}

template <class Int>
Int RoundToInteger(double value, const std::string& subject) {
  // The default rounding mode rounds halves to even.
  const double rounded = std::nearbyint(value);
  // The check comes after rounding, because the rounded value is what must fit: 32767.4 passes as
  // 32767, while 32767.5 becomes 32768 and fails. Casting a value outside the range would be
  // undefined behaviour.
  if (rounded < std::numeric_limits<Int>::min() || rounded > std::numeric_limits<Int>::max()) {
    throw FatalError("Overflow", subject);
  }
  return static_cast<Int>(rounded);
}

}  // namespace

TextFieldReader::TextFieldReader(std::string bytes, std::string file_name)
    : text_(std::move(bytes)), file_name_(std::move(file_name)) {
  NormaliseText(text_);
}

void TextFieldReader::RequireMore() const {
  if (AtEnd()) throw FatalError("Input past end of file", file_name_);
}

void TextFieldReader::SkipBlanks() {
  while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
}

// Takes one separator at most, so ",," leaves an empty field between the commas. This is the only
// place that passes a line end, which keeps line_ right.
void TextFieldReader::SkipSeparator() {
  if (pos_ >= text_.size()) return;
  if (text_[pos_] == '\n') {
    ++line_;
    ++pos_;
  } else if (text_[pos_] == ',') {
    ++pos_;
  }
}

std::string TextFieldReader::ReadLine() {
  RequireMore();
  const size_t end = std::min(text_.find('\n', pos_), text_.size());
  std::string line = text_.substr(pos_, end - pos_);
  pos_ = end;
  SkipSeparator();
  return line;
}

std::string TextFieldReader::ReadText() {
  RequireMore();
  SkipBlanks();
  std::string field;
  if (pos_ < text_.size() && text_[pos_] == '"') {
    // An unclosed quote ends with its line, so one slip cannot swallow the
    // rest of the file.
    const size_t start = pos_ + 1;
    size_t end = start;
    while (end < text_.size() && text_[end] != '"' && text_[end] != '\n') ++end;
    field = text_.substr(start, end - start);
    pos_ = end;
    // If the scan stopped at a line end instead, the quote was unclosed and SkipSeparator consumes
    // that line end.
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      SkipBlanks();
    }
    SkipSeparator();
    return field;
  }
  const size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n') ++pos_;
  // The trim stops at `start`, so a blank field gives an empty text.
  size_t end = pos_;
  while (end > start && text_[end - 1] == ' ') --end;
  field = text_.substr(start, end - start);
  SkipSeparator();
  return field;
}

// The view points into text_, which does not change after construction, so it stays valid as long
// as the reader is neither moved nor destroyed. The position moves on before parsing, so a field
// that overflows has still been consumed.
std::string_view TextFieldReader::NumberField() {
  RequireMore();
  SkipBlanks();
  const size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != ',' && text_[pos_] != '\n') {
    ++pos_;
  }
  const std::string_view field(text_.data() + start, pos_ - start);
  // Blanks before a comma belong to this field: in "4 , 5" the comma must go with the 4, or the
  // next read would find an empty field.
  SkipBlanks();
  SkipSeparator();
  return field;
}

int16_t TextFieldReader::ReadInt16() {
  return RoundToInteger<int16_t>(ParseNumber<double>(NumberField(), file_name_), file_name_);
}

int32_t TextFieldReader::ReadInt32() {
  return RoundToInteger<int32_t>(ParseNumber<double>(NumberField(), file_name_), file_name_);
}

// Parsed directly as float, so the text is rounded once and not first to a double.
float TextFieldReader::ReadSingle() { return ParseNumber<float>(NumberField(), file_name_); }

double TextFieldReader::ReadDouble() { return ParseNumber<double>(NumberField(), file_name_); }

std::string TextFieldReader::ReadNumberText() { return std::string(NumberField()); }

double NumberFromText(std::string_view text) { return ParseNumber<double>(text, std::string()); }

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string TrimBlanks(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace velkor
