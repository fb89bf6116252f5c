// Pictures: fixed-layout output lines made of literal characters and fields.
//
//   \   \  text field as wide as the backslashes and blanks between them
//   \\     text field of two columns        !  the first character of a text
//   ##.##  number field; "," after the digit positions asks for thousands
//          separators, "-" right after the field is a trailing sign
//   _x     the character x as a literal
//
// Values fill the fields in order; with more values than fields the picture
// starts again, and when the values run out the literals up to the next
// field are written and the write stops there.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velkor {

// What a picture field can receive. A float stays a float so that it is
// rounded the way a single-precision value is, and so exponents read "E"
// for integers and singles but "D" for doubles.
using PictureValue = std::variant<int16_t, int32_t, float, double, std::string>;

// Writes `values` through `picture` and returns the text (no line end).
// A text into a number field, a number into a text field or values for a
// picture without fields throw std::invalid_argument.
std::string FormatPicture(std::string_view picture, std::span<const PictureValue> values);
std::string FormatPicture(std::string_view picture, std::initializer_list<PictureValue> values);

// The same, appended to `out`, for lines built from several writes.
void AppendPicture(std::string& out, std::string_view picture,
                   std::span<const PictureValue> values);

}  // namespace velkor
