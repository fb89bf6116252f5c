// The plain number form (numbers written without a picture) and the line
// builder that mixes it with texts, pictures and 14-column print zones.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/picture.hpp"

namespace velkor {

// A blank or "-", the digits and one trailing blank: " 12 ", "-1 ", " .5 ",
// " 1.234568E+07 ". Singles keep 7 significant digits, doubles 16.
std::string PlainNumber(int16_t value);
std::string PlainNumber(int32_t value);
std::string PlainNumber(float value);
std::string PlainNumber(double value);

// What follows a value: nothing, or blanks up to the next print zone (a
// comma after the value in the old write statement).
enum class Pad { kNone, kToNextZone };

// One output line, built left to right. It holds no line end; the caller
// writes Text() and ends the line.
//
//   TextLine line;
//   line.Plain(no_retrace_sync, Pad::kToNextZone).Plain(music_on, Pad::kToNextZone)
//       .Plain(music_default, Pad::kToNextZone).Plain(vga_present);
class TextLine {
 public:
  static constexpr int kZoneWidth = 14;

  TextLine& Add(std::string_view text);
  TextLine& Plain(int16_t value, Pad pad = Pad::kNone);
  TextLine& Plain(int32_t value, Pad pad = Pad::kNone);
  TextLine& Plain(float value, Pad pad = Pad::kNone);
  TextLine& Plain(double value, Pad pad = Pad::kNone);
  TextLine& Picture(std::string_view picture, std::span<const PictureValue> values);
  TextLine& Picture(std::string_view picture, std::initializer_list<PictureValue> values);
  // Blanks up to the start of the zone after the one the next character
  // would fall in (zones start at columns 1, 15, 29, ...).
  TextLine& NextZone();

  const std::string& Text() const { return text_; }
  // 1-based column of the next character.
  int Column() const { return static_cast<int>(text_.size()) + 1; }
  // Hands the text over and leaves the line empty for the next one.
  std::string Take();

 private:
  TextLine& Finish(Pad pad) { return pad == Pad::kToNextZone ? NextZone() : *this; }

  std::string text_;
};

}  // namespace velkor
