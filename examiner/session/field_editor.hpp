// The one-line field editor of the subject form: it writes straight into the
// cells of a text page, has its own insert and overwrite modes and ends on
// Enter, Esc or any cursor key it does not handle itself (Up, Down, the page
// and function keys, Alt combinations such as Alt-X).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc.hpp"

namespace velkor::examiner {

struct FieldPlace {
  int Row = 1, Column = 1;  // of the field's first character
  int Width = 1;            // 1-255
  int Page = 0;             // 0-3
  uint8_t Attribute = 0x0F;
  char Fill = ' ';
  // Cursor shapes in scan lines.
  int NormalCursorStart = 6, NormalCursorEnd = 7;
  int InsertCursorStart = 3, InsertCursorEnd = 7;
  // Above 0: with no key for this long the edit ends as if Esc had been
  // pressed (the demonstration build answers the form by itself).
  double IdleSeconds = 0;
};

enum class FieldEditStatus { Done, BadField };

// Shift state bits at the ending key, as the keyboard flags gave them.
inline constexpr int kShiftRight = 1, kShiftLeft = 2, kShiftCtrl = 4, kShiftAlt = 8;

struct FieldEditResult {
  FieldEditStatus Status = FieldEditStatus::Done;
  // The buffer cut after its last character that is neither blank, fill
  // character nor 0.
  std::string Text;
  std::string Key;  // the key that ended the edit, as an old key string
  int ScanCode = 0;
  uint8_t Character = 0;  // 0 for an extended key
  int ShiftState = 0;
  int Position = 1;  // the cursor in the field, 1 to Width + 1
};

// Edits `text` (at most Width characters) in place on the screen. Ctrl-C
// does not end the program while the editor waits for a key. A width of 0
// or above 255, a page above 3 or a text longer than the field returns
// BadField at once and changes nothing.
FieldEditResult EditField(Pc& pc, std::string_view text, const FieldPlace& place);

// Writes the characters of `text` into the cells of `page` from (row,
// column) on, running on into the next row past the last column, stopping at
// the end of the text or at a character 0. Pages above 3 are ignored.
void WriteScreenText(TextScreen& screen, std::string_view text, int row, int column, int page,
                     uint8_t attribute);

}  // namespace velkor::examiner
