/*
 * Runs EditField on scripted keys and checks what it leaves behind: the returned text, cursor and
 * ending key, the beeps, the screen cells and the handling of Ctrl-C. RecordingPc plays the script
 * and keeps the record of sounds and keys that the checks read. Most scripts close with a key that
 * ends the edit, because a script that runs out throws.
 */
#include "examiner/session/field_editor.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "examiner/examination/recording_pc.hpp"
#include "platform/key_names.hpp"

namespace velkor::examiner {
namespace {

using testing::RecordingPc;

// The attribute 0x6F differs from the 0x07 of an untouched cell, so a check can tell whether the
// editor wrote there.
FieldPlace Place(int width, int row = 12, int column = 9) {
  FieldPlace place;
  place.Row = row;
  place.Column = column;
  place.Width = width;
  place.Attribute = 0x6F;
  return place;
}

TEST(EditField, KeysChangeTheTextAndTheCursor) {
  struct Case {
    const char* name;
    const char* start;
    int width;
    const char* keys;  // key script
    const char* text;  // as handed back
    // Counts from 1 and is one more than the width after a full field, as in the case that ends at
    // 6 with a width of 5.
    int position;
    int beeps;
  };
  // The fill character is a blank in all these cases, so the dashes are ordinary text. In insert
  // mode each digit pushes one dash off the end, "-----" to "1----" to "12---" to "123--", which
  // is why both modes give the same text.
  const Case cases[] = {
      {"typing into an empty field", "", 5, "text abc\nkey Enter", "abc", 4, 0},
      {"a sixth character beeps", "12345", 5, "key End\ntext 6\nkey Enter", "12345", 6, 1},
      {"insert at 1 of a full field drops the last", "12345", 5, "key Ins\ntext 0\nkey Enter",
       "01234", 2, 0},
      {"verification over dashes, overwrite", "-----", 5, "text 123\nkey Enter", "123--", 4, 0},
      {"verification over dashes, insert", "-----", 5, "key Ins\ntext 123\nkey Enter", "123--", 4,
       0},
      {"End after AB", "AB", 5, "key End\nkey Enter", "AB", 3, 0},
      {"End in an empty field stays", "", 5, "key Right\nkey End\nkey Enter", "", 2, 0},
      {"End after a full field", "ABCDE", 5, "key End\nkey Enter", "ABCDE", 6, 0},
      {"start on the first non-blank", "  AB", 5, "key Enter", "  AB", 3, 0},
      {"Del closes up", "ABCDE", 5, "key Right\nkey Del\nkey Enter", "ACDE", 2, 0},
      {"Backspace at 1 does nothing", "ABC", 5, "key Backspace\nkey Enter", "ABC", 1, 0},
      {"Backspace after End", "ABC", 5, "key End\nkey Backspace\nkey Enter", "AB", 3, 0},
      {"Home", "ABC", 5, "key End\nkey Home\nkey Enter", "ABC", 1, 0},
      {"Left stops at 1", "ABC", 5, "key Left\nkey Left\nkey Enter", "ABC", 1, 0},
      {"Right stops at the width with a beep", "ABC", 3,
       "key Right\nkey Right\nkey Right\nkey Enter", "ABC", 3, 1},
      {"Right over the blanks", "A", 5, "key Right\nkey Right\ntext X\nkey Enter", "A X", 4, 0},
      {"Ctrl-End cuts from the cursor", "ABCDE", 5, "key Right\nkey Right\nkey Ctrl-End\nkey Enter",
       "AB", 3, 0},
      {"Ctrl-Left twice", "AB CD EF", 10, "key End\nkey Ctrl-Left\nkey Ctrl-Left\nkey Enter",
       "AB CD EF", 4, 0},
      {"Ctrl-Right", "AB CD EF", 10, "key Ctrl-Right\nkey Enter", "AB CD EF", 4, 0},
      {"Ctrl-Right on a blank stays", "AB CD", 10, "key Right\nkey Right\nkey Ctrl-Right\nkey Enter",
       "AB CD", 3, 0},
      {"control characters are not typed", "", 5, "key Tab\nkey Ctrl-A\ntext x\nkey Enter", "x", 2,
       0},
      {"Ctrl-C beeps and is not typed", "", 5, "key Ctrl-C\ntext x\nkey Enter", "x", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so beeps, screen and insert mode do not carry over.
    RecordingPc pc(c.keys);
    const FieldEditResult result = EditField(pc, c.start, Place(c.width));
    EXPECT_EQ(result.Status, FieldEditStatus::Done);
    EXPECT_EQ(result.Text, c.text);
    EXPECT_EQ(result.Position, c.position);
    EXPECT_EQ(result.Key, keys::kEnter);
    EXPECT_EQ(static_cast<int>(std::count(pc.sounds.begin(), pc.sounds.end(), "beep")), c.beeps);
  }
}

TEST(EditField, EndsOnEnterEscAndTheCursorKeysItDoesNotHandle) {
  struct Case {
    const char* key_name;
    int scan_code;
    uint8_t character;
  };
  // Enter and Esc come with their character. The others are extended keys, which report character
  // 0 and take the scan code from the key's second byte.
  const Case cases[] = {{"Enter", 0x1C, 13}, {"Esc", 0x01, 27}, {"Up", 0x48, 0},
                        {"Down", 0x50, 0},   {"PgDn", 0x51, 0}, {"F1", 0x3B, 0},
                        {"Alt-X", 0x2D, 0},  {"Shift-Tab", 0x0F, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_name);
    RecordingPc pc(std::string("text ab\nkey ") + c.key_name + "\n");
    const FieldEditResult result = EditField(pc, "", Place(5));
    EXPECT_EQ(result.Text, "ab");
    // KeyFromName must know each name in the table, as its result is used without a check.
    EXPECT_EQ(result.Key, *KeyFromName(c.key_name));
    EXPECT_EQ(result.ScanCode, c.scan_code);
    EXPECT_EQ(result.Character, c.character);
  }
}

TEST(EditField, WritesIntoTheCellsOfThePageAndRunsOnPastTheLastColumn) {
  RecordingPc pc("text xyz\nkey Enter");
  // The field starts two cells before the end of an 80-column row and is four wide, so its second
  // half lies on row 6.
  FieldPlace place = Place(4, 5, 79);
  place.Page = 1;
  EditField(pc, "", place);
  TextScreen& text = pc.Text();
  EXPECT_EQ(text.GetCell(1, 5, 79), (Cell{'x', 0x6F}));
  EXPECT_EQ(text.GetCell(1, 5, 80), (Cell{'y', 0x6F}));
  EXPECT_EQ(text.GetCell(1, 6, 1), (Cell{'z', 0x6F}));
  // The fourth cell was never typed into; its attribute shows that the padding is drawn as well.
  EXPECT_EQ(text.GetCell(1, 6, 2), (Cell{' ', 0x6F}));
  // The visible page is left alone.
  EXPECT_EQ(text.GetCell(0, 5, 79).ch, ' ');
}

TEST(EditField, RefusesABadFieldWithoutTouchingTheScreen) {
  struct Case {
    const char* name;
    int width;
    int page;
    const char* text;
  };
  const Case cases[] = {{"width 0", 0, 0, ""},
                        {"width 256", 256, 0, ""},
                        {"page 4", 5, 4, ""},
                        {"text longer than the field", 3, 0, "ABCD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys are waiting, so an empty keys_seen below proves that the editor returned without
    // reading one.
    RecordingPc pc("text q\nkey Enter");
    FieldPlace place = Place(c.width);
    place.Page = c.page;
    const FieldEditResult result = EditField(pc, c.text, place);
    EXPECT_EQ(result.Status, FieldEditStatus::BadField);
    EXPECT_EQ(result.Text, c.text);
    EXPECT_TRUE(pc.keys_seen.empty());
    // Row 12, column 9 is where Place puts the field, so this cell would be the first to change.
    EXPECT_EQ(pc.Text().GetCell(0, 12, 9), (Cell{' ', 0x07}));
  }
}

TEST(EditField, CtrlCIsIgnoredOnlyWhileTheFieldIsEdited) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    RecordingPc pc("text a\nkey Enter");
    EditField(pc, "", Place(5));
    // An ASSERT, because the next lines index both entries.
    ASSERT_EQ(pc.keys_seen.size(), 2u);
    EXPECT_TRUE(pc.keys_seen[0].break_ignored);
    EXPECT_TRUE(pc.keys_seen[1].break_ignored);
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  // Also when the keys run out in the middle of the edit.
  RecordingPc pc("text a");
  EXPECT_THROW(EditField(pc, "", Place(5)), KeyScriptExhausted);
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(EditField, AnIdleLimitEndsTheEditAsEsc) {
  // The wait outlasts the limit of 30 seconds, so the edit is over before Enter is reached. The
  // text typed up to then is kept, and the key reported is Esc although the script has none.
  RecordingPc pc("text ab\nwait 40000\nkey Enter");
  FieldPlace place = Place(5);
  place.IdleSeconds = 30;
  const FieldEditResult result = EditField(pc, "", place);
  EXPECT_EQ(result.Key, keys::kEsc);
  EXPECT_EQ(result.Text, "ab");
}

}  // namespace
}  // namespace velkor::examiner
