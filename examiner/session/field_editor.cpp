/*
 * Edits one field in a buffer that keeps exactly the field's width, padded with the fill
 * character. Each turn of the loop in EditField places the cursor, waits in ReadKey, applies the
 * key to the buffer and redraws through WriteScreenText where the text changed. A key the editor
 * has no use for as an extended key, or Enter or Esc, ends the loop, and the padding is cut off
 * again. The cursor position counts from 1 and may reach Width + 1, the place after a full field,
 * so code that indexes the buffer has to rule that value out first.
 */
#include "examiner/session/field_editor.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/key_names.hpp"

namespace velkor::examiner {
namespace {

// Scan codes of the extended keys the editor handles itself.
constexpr int kScanHome = 0x47, kScanLeft = 0x4B, kScanRight = 0x4D, kScanEnd = 0x4F;
constexpr int kScanIns = 0x52, kScanDel = 0x53;
constexpr int kScanCtrlLeft = 0x73, kScanCtrlRight = 0x74, kScanCtrlEnd = 0x75;
// Ctrl-Break arrives as character 0 with scan code 0.
constexpr int kScanCtrlBreak = 0x00;

constexpr char kCtrlC = 3;

// The scan code the keyboard gives with a plain character key; 0 for keys
// the form never looks at.
int ScanCodeOf(uint8_t c) {
  // Enter, Backspace and Tab have the same codes as Ctrl-M, Ctrl-H and Ctrl-I, so they must be
  // picked out before the test for 1 to 26 below.
  if (c == '\r') return 0x1C;
  if (c == 27) return 0x01;
  if (c == '\b') return 0x0E;
  if (c == '\t') return 0x0F;
  if (c == ' ') return 0x39;
  // '1' gives 2 and '9' gives 10; '0' follows with 11, out of character order.
  if (c >= '1' && c <= '9') return c - '1' + 2;
  if (c == '0') return 0x0B;
  if (std::isalpha(c)) return LetterScanCode(static_cast<char>(std::toupper(c)));
  if (c >= 1 && c <= 26) return LetterScanCode(static_cast<char>('A' + c - 1));  // Ctrl and a letter
  return 0;
}

int ShiftBits(const ShiftState& shift) {
  return (shift.right_shift ? kShiftRight : 0) | (shift.left_shift ? kShiftLeft : 0) |
         (shift.ctrl ? kShiftCtrl : 0) | (shift.alt ? kShiftAlt : 0);
}

// Ctrl-C must not end the program while a field is being typed; whatever
// way the edit ends (a script running out throws), the old handling returns.
class BreakIgnored {
 public:
  explicit BreakIgnored(Host& host) : host_(host) { host_.SetBreakMode(BreakMode::Ignore); }
  // Goes back to Default, not to whatever mode was set before the edit.
  ~BreakIgnored() { host_.SetBreakMode(BreakMode::Default); }
  // A copy would restore the handling when it died, while the field is still being edited.
  BreakIgnored(const BreakIgnored&) = delete;
  BreakIgnored& operator=(const BreakIgnored&) = delete;

 private:
  Host& host_;
};

// One key; with an idle limit, Esc when none comes in time.
std::string ReadKey(Pc& pc, double idle_seconds) {
  if (idle_seconds <= 0) return pc.Keys().Read();
  Clock& clock = pc.Time();
  // Set anew for each key, so the limit measures the pause between keys and not the whole edit.
  const int64_t deadline = clock.MonotonicNs() + static_cast<int64_t>(idle_seconds * 1e9);
  for (;;) {
    // Polled before the time is checked: a key that is there at the deadline still counts.
    std::string key = pc.Keys().Poll();
    if (!key.empty()) return key;
    const int64_t now = clock.MonotonicNs();
    if (now >= deadline) return keys::kEsc;
    // Sleeps 5 ms at most, and less when the deadline is nearer.
    clock.SleepUntilNs(std::min(deadline, now + 5'000'000));
  }
}

}  // namespace

void WriteScreenText(TextScreen& screen, std::string_view text, int row, int column, int page,
                     uint8_t attribute) {
  if (page < 0 || page >= kPages) return;
  const int columns = screen.Columns();
  // Cells are counted from 0 across the whole page. With 80 columns, row 5 column 79 is cell 398,
  // and two characters later cell 400 is row 6 column 1.
  int cell = (row - 1) * columns + (column - 1);
  for (char c : text) {
    if (c == '\0') break;
    if (cell >= 0 && cell < kRows * columns)
      screen.PutCell(page, cell / columns + 1, cell % columns + 1,
                     Cell{static_cast<uint8_t>(c), attribute});
    // Cells off the page are counted too, so the rest of the text keeps its place.
    ++cell;
  }
}

FieldEditResult EditField(Pc& pc, std::string_view text, const FieldPlace& place) {
  FieldEditResult result;
  const int width = place.Width;
  // Checked before the break mode or the screen is touched, so a refused field leaves both as they
  // were.
  if (width < 1 || width > 255 || place.Page < 0 || place.Page >= kPages ||
      static_cast<int>(text.size()) > width) {
    result.Status = FieldEditStatus::BadField;
    result.Text = std::string(text);
    return result;
  }
  BreakIgnored break_ignored(pc.System());
  TextScreen& screen = pc.Text();
  Keyboard& keyboard = pc.Keys();
  const char fill = place.Fill;
  auto is_space = [fill](char c) { return c == ' ' || c == fill; };

  // 1-based buffer positions: buffer[p - 1].
  std::string buffer(text);
  buffer.resize(width, fill);
  // Stays 1 when the field holds nothing but blanks and fill characters.
  int position = 1;
  for (int p = 1; p <= width; ++p) {
    if (!is_space(buffer[p - 1])) {
      position = p;
      break;
    }
  }
  bool insert = keyboard.Shift().insert;
  auto redraw = [&] {
    WriteScreenText(screen, buffer, place.Row, place.Column, place.Page, place.Attribute);
  };
  // The fill character added at the end keeps the buffer at the field's width.
  auto remove_at = [&](int p) {
    buffer.erase(p - 1, 1);
    buffer.push_back(fill);
    redraw();
  };
  redraw();

  const int columns = screen.Columns();
  // Keys past the end of the field: one beep for a burst of them (a paste),
  // not one a key, which would hold the form a quarter second each.
  Clock& clock = pc.Time();
  // Below 0 until a first key has been refused, so that one beeps at once.
  int64_t quiet_since_ns = -1;
  constexpr int64_t kBurstGapNs = 500'000'000;
  for (;;) {
    // Row, column and position all count from 1. At 80 columns, row 12, column 9 and position 1
    // give cell 888, which is row 12, column 9 again.
    const int cell = (place.Row - 1) * columns + place.Column + position - 2;
    screen.Locate(cell / columns + 1, cell % columns + 1);
    if (insert)
      screen.SetCursorShape(place.InsertCursorStart, place.InsertCursorEnd);
    else
      screen.SetCursorShape(place.NormalCursorStart, place.NormalCursorEnd);
    // Shown for as long as the field is edited: where the keys go.
    screen.ShowCursor(true);
    const std::string key = ReadKey(pc, place.IdleSeconds);
    const ShiftState shift = keyboard.Shift();
    const bool extended = key.size() == 2 && key[0] == '\0';

    bool ends = false;
    if (extended) {
      const int scan = static_cast<uint8_t>(key[1]);
      switch (scan) {
        case kScanCtrlBreak:
          pc.Sound().Beep();
          break;
        case kScanIns:
          insert = !insert;
          break;
        // At Width + 1 there is no character under the cursor to remove.
        case kScanDel:
          if (position <= width) remove_at(position);
          break;
        case kScanHome:
          position = 1;
          break;
        case kScanLeft:
          if (position > 1) --position;
          break;
        case kScanRight:
          if (position < width) {
            // Fill that the cursor steps over becomes a real blank in the buffer.
            if (buffer[position - 1] == fill) buffer[position - 1] = ' ';
            ++position;
          } else {
            pc.Sound().Beep();
          }
          break;
        case kScanEnd: {
          int last = 0;
          for (int p = width; p >= 1; --p) {
            char c = buffer[p - 1];
            if (!is_space(c) && c != '\0') {
              last = p;
              break;
            }
          }
          if (last > 0) {
            position = last + 1;
            if (position <= width && buffer[position - 1] == fill) buffer[position - 1] = ' ';
          }
          break;
        }
        case kScanCtrlLeft: {
          // Starts one to the left, skips blanks, then goes to the start of that word. In "AB CD
          // EF" the cursor goes from 9 to 7 and then to 4.
          int p = std::min(position, width + 1) - 1;
          while (p > 1 && is_space(buffer[p - 1])) --p;
          while (p > 1 && !is_space(buffer[p - 2])) --p;
          position = std::max(p, 1);
          break;
        }
        case kScanCtrlRight: {
          if (position > width || buffer[position - 1] == fill) break;
          int p = position;
          while (p <= width && !is_space(buffer[p - 1])) ++p;
          while (p <= width && is_space(buffer[p - 1])) ++p;
          // With no further word the search runs past the field and the cursor stays.
          if (p <= width) position = p;
          break;
        }
        case kScanCtrlEnd:
          for (int p = position; p <= width; ++p) buffer[p - 1] = fill;
          redraw();
          break;
        default:
          ends = true;
      }
      // The keyboard gets the new mode because the next edit takes its starting mode from there.
      if (scan == kScanIns) keyboard.SetInsert(insert);
    } else if (!key.empty()) {
      const auto c = static_cast<uint8_t>(key[0]);
      if (c == kCtrlC) {
        pc.Sound().Beep();
      } else if (c == '\b') {
        // Steps back first, which also makes Width + 1 a valid place to delete from.
        if (position > 1) remove_at(--position);
      } else if (c == '\r' || c == 27) {
        ends = true;
      } else if (c < 32) {
        // Other control characters are not part of any field.
      } else if (position > width) {
        // The gap is measured from the last refused key, not the last beep: keys 100 ms apart beep
        // once however long they go on.
        if (quiet_since_ns < 0 || clock.MonotonicNs() - quiet_since_ns >= kBurstGapNs) pc.Sound().Beep();
        quiet_since_ns = clock.MonotonicNs();
      } else {
        if (insert) {
          buffer.insert(buffer.begin() + (position - 1), static_cast<char>(c));
          // Drops the last character to keep the width: 0 typed at the start of "12345" gives
          // "01234".
          buffer.pop_back();
        } else {
          buffer[position - 1] = static_cast<char>(c);
        }
        ++position;
        redraw();
      }
    }
    if (!ends) continue;
    screen.ShowCursor(false);

    result.Key = key;
    // An empty key never ends the edit, so key[0] exists here.
    result.ScanCode = extended ? static_cast<uint8_t>(key[1]) : ScanCodeOf(static_cast<uint8_t>(key[0]));
    result.Character = extended ? 0 : static_cast<uint8_t>(key[0]);
    result.ShiftState = ShiftBits(shift);
    result.Position = position;
    break;
  }
  // Only the end is trimmed; leading blanks are part of the text handed back.
  size_t keep = buffer.size();
  while (keep > 0 && (is_space(buffer[keep - 1]) || buffer[keep - 1] == '\0')) --keep;
  result.Text = buffer.substr(0, keep);
  return result;
}

}  // namespace velkor::examiner
