// Reading the system's text files line by line and field by field.
//
// Lines end with CR LF, CR or LF alike, the last line may lack its line end
// and the first character 26 (the old end-of-file mark) ends the file, so a
// file edited on any system reads the same as one written by the programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

class TextFieldReader {
 public:
  // `file_name` is only used to name the file in error reports.
  explicit TextFieldReader(std::string bytes, std::string file_name = {});

  // The rest of the line, blanks, commas and quotes included; consumes the
  // line end.
  std::string ReadLine();
  // After leading blanks: a "quoted" text without its quotes, or the text up
  // to the next comma or line end without its trailing blanks.
  std::string ReadText();
  // A number field: up to the next blank, comma or line end, read as by
  // NumberFromText. Integers are rounded half to even; a value too large for
  // the type is FatalError("Overflow").
  int16_t ReadInt16();
  int32_t ReadInt32();
  float ReadSingle();
  double ReadDouble();
  // The field a number read would take, as written: for checking a file
  // that the readers above would take "BLOCKS=1" or a word from as 0.
  std::string ReadNumberText();

  // Every read throws FatalError("Input past end of file") when nothing is
  // left; this tells beforehand.
  bool AtEnd() const { return pos_ >= text_.size(); }
  // 1-based line of the next unread character.
  int LineNumber() const { return line_; }
  const std::string& FileName() const { return file_name_; }

 private:
  void SkipBlanks();
  // Consumes one comma or one line end if it is next.
  void SkipSeparator();
  std::string_view NumberField();
  void RequireMore() const;

  std::string text_;  // line ends made '\n', cut at the end-of-file mark
  size_t pos_ = 0;
  int line_ = 1;
  std::string file_name_;
};

// The value of a number text: an optional sign, digits with at most one
// point and an optional exponent (E or D, sign, digits), or "&H" hex /
// "&O" octal digits. Reading stops at the first character that does not fit;
// no digits at the start reads as 0. A value beyond the double range is
// FatalError("Overflow").
double NumberFromText(std::string_view text);

// The text with its letters a-z in capitals (names and keywords of battery
// files: CP437 letters above 127 stay as they are, whatever the locale).
std::string UpperAscii(std::string text);
// The text without the blanks at either end.
std::string TrimBlanks(const std::string& text);

}  // namespace velkor
