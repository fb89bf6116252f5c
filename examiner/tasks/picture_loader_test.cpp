/*
 * Loads small picture files through the three loading functions and checks the slots, the header
 * fields, the notice rows and the display lag they leave. Each made picture carries a number built
 * from its file and its place in it, so a slot's content tells which load filled it. The fixture
 * gives every test a state of its own, with a text screen and the loading text in place.
 */
#include "examiner/tasks/picture_loader.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "examiner/examination/screens.hpp"
#include "examiner/tasks/test_screens.hpp"

namespace velkor::examiner {
namespace {

using testing::MakePicture;
using testing::PictureFileText;
using testing::TestExaminer;

// Picture k of a file: 8x2 pixels whose first byte tells the file and k.
std::vector<uint16_t> Numbered(int file, int k) {
  auto words = MakePicture(8, 2, [](int, int) { return 0; });
  // Picture 12 of file 2 carries 212 here, the word that PrimaryOrigins reads back.
  words[2] = static_cast<uint16_t>(file * 100 + k);
  return words;
}

// The pictures stay 8x2 whatever width and height the header gives, so a test can change the size
// fields without making larger pictures.
std::string FileOf(int file, int count, int width = 8, int height = 2) {
  std::vector<std::vector<uint16_t>> pictures;
  for (int k = 1; k <= count; ++k) pictures.push_back(Numbered(file, k));
  return PictureFileText(width, height, pictures);
}

class PictureLoader : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // Battery texts are counted from 1, so entry 5 is text 6, the notice the loader prints.
    state.BatteryTexts[5] = "Loading pictures ...";
    state.VgaPresent = true;
    SetTextTaskScreen(state);
  }
  // Which file each primary slot's picture came from (0 for an empty slot).
  std::vector<int> PrimaryOrigins() const {
    std::vector<int> out;
    // Slot n lands at index n - 1 of the result. The size test keeps an empty slot from being read
    // at word 2.
    for (int n = 1; n <= kPrimarySlots; ++n)
      out.push_back(state.Stimuli.Primary[n].size() > 2 ? state.Stimuli.Primary[n][2] : 0);
    return out;
  }
  // Must stand before state, which refers into it: members are made in the order they are
  // declared.
  TestExaminer t;
  ExaminerState& state = t.state;
};

TEST_F(PictureLoader, AShortFileReplacesItsSlotsAndLeavesTheRestAndStetKeepsAll) {
  Write("FULL.RTN", FileOf(1, 30, 40, 30));
  Write("twelve.rtn", FileOf(2, 12, 41, 31));  // found without regard to case
  LoadPrimaryPictures(state, "FULL.RTN");
  LoadPrimaryPictures(state, "TWELVE.RTN");
  std::vector<int> expected;
  // Slots 1 to 12 come from the second file (201 to 212), 13 to 30 keep the first one's (113 to
  // 130).
  for (int n = 1; n <= 30; ++n) expected.push_back(n <= 12 ? 200 + n : 100 + n);
  EXPECT_EQ(PrimaryOrigins(), expected);
  EXPECT_EQ(state.Stimuli.PrimaryFile[12], "TWELVE.RTN");
  EXPECT_EQ(state.Stimuli.PrimaryFile[13], "FULL.RTN");
  EXPECT_EQ(state.Stimuli.PictureWidth, 41);
  EXPECT_EQ(state.Stimuli.PictureHeight, 31);
  EXPECT_EQ(state.Stimuli.LastWord, 3);
  // The words go in as the file has them, negative numbers as their bits.
  Write("NEG.RTN", "8,2,3\n16,2,-1,-32768\n");
  LoadPrimaryPictures(state, "NEG.RTN");
  EXPECT_EQ(state.Stimuli.Primary[1], (std::vector<uint16_t>{16, 2, 0xFFFF, 0x8000}));

  // "STET" reads nothing (there is no such file) and touches no slot.
  LoadPrimaryPictures(state, "TWELVE.RTN");
  // The load above left its notice on this row; blanking it first makes "kept" the whole row,
  // which a clearing load would wipe.
  state.pc.Text().Locate(24, 1);
  state.pc.Text().Print(std::string(39, ' '));
  state.pc.Text().Locate(24, 1);
  state.pc.Text().Print("kept");
  LoadPrimaryPictures(state, "STET");
  EXPECT_EQ(PrimaryOrigins(), expected);
  EXPECT_EQ(state.Stimuli.PictureWidth, 41);
  EXPECT_EQ(state.pc.Text().DumpLines()[23], "kept");
}

TEST_F(PictureLoader, ShowsTheLoadingNoticeExceptForLogoFiles) {
  struct Case {
    const char* name;
    bool notice;
  };
  // Both spellings find the file logo3.rtn, but the loader's test for the "logo" prefix minds the
  // case, so the capital one gets the notice.
  const Case cases[] = {{"DIGITS.RTN", true}, {"logo3.rtn", false}, {"LOGO3.RTN", true}};
  Write("digits.rtn", FileOf(1, 3));
  Write("logo3.rtn", FileOf(2, 4));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen& text = state.pc.Text();
    text.Locate(23, 1);
    text.Print("row 23 was here");
    text.Locate(24, 1);
    text.Print("row 24 was here");
    LoadPrimaryPictures(state, c.name);
    const auto lines = text.DumpLines();
    EXPECT_EQ(lines[22], "");
    EXPECT_EQ(lines[23], c.notice ? "Loading pictures ..." : "");
    if (c.notice) {
      // The notice has no line end: the cursor stays behind it.
      EXPECT_EQ(text.CursorRow(), 24);
      // The notice has 20 characters, so the next column is 21.
      EXPECT_EQ(text.CursorColumn(), 21);
    }
  }
}

TEST_F(PictureLoader, ReloadReadsWithoutStetClearingOrNotice) {
  Write("A.RTN", FileOf(1, 2));
  state.pc.Text().Locate(24, 1);
  state.pc.Text().Print("trial screen");
  ReloadPrimaryPictures(state, "A.RTN");
  EXPECT_EQ(PrimaryOrigins()[1], 102);
  EXPECT_EQ(state.pc.Text().DumpLines()[23], "trial screen");
  try {
    // No such file was written, so the error shows that the name went to the file reader.
    ReloadPrimaryPictures(state, "STET");
    ADD_FAILURE() << "STET was not read as a file name";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "File not found");
  }
}

TEST_F(PictureLoader, InterferencePicturesFillTheirOwnSlotsAndPlaceTheTask) {
  Write("PRIMARY.RTN", FileOf(1, 30, 40, 30));
  Write("SIDE.RTN", FileOf(3, 25, 60, 20));  // only 20 fit
  LoadPrimaryPictures(state, "PRIMARY.RTN");
  LoadInterferencePictures(state, "SIDE.RTN");
  // Picture 20 of file 3 carries 320; pictures 21 to 25 have no slot.
  EXPECT_EQ(state.Stimuli.Interference[20][2], 320);
  EXPECT_EQ(state.Stimuli.InterferenceFile[20], "SIDE.RTN");
  EXPECT_EQ(PrimaryOrigins()[29], 130);
  EXPECT_EQ(state.Stimuli.PictureWidth, 60);
  EXPECT_EQ(state.Stimuli.PictureHeight, 20);
  Write("OTHER.RTN", FileOf(4, 1, 8, 2));
  LoadInterferencePictures(state, "STET");
  EXPECT_EQ(state.Stimuli.Interference[1][2], 301);
  EXPECT_EQ(state.Stimuli.PictureWidth, 60);
}

TEST_F(PictureLoader, SizeClassAndDisplayLagFollowTheWidthAndTheTask) {
  struct Case {
    int width;
    const char* kind;
    int size_class;
    double lag;
  };
  // LogoTimes entry c is 10 c ms.
  const Case cases[] = {{41, "COMPL", 2, 10}, {41, "SPECI", 2, 20}, {33, "COMPL", 2, 10},
                        {7, "SPECI", 1, 10},  {131, "COMPL", 7, 35}, {60, "BASIC", 4, 20}};
  // Class 2 measures 20 ms: width 41 gives 10 for COMPL and 20 for SPECI. Class 7 measures 70,
  // halved to 35 for COMPL.
  for (int c = 1; c <= 7; ++c) state.LogoTimes[c] = 10.0 * c;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.kind);
    state.Task.Kind = c.kind;
    Write("W.RTN", FileOf(1, 1, c.width, 2));
    LoadPrimaryPictures(state, "W.RTN");
    EXPECT_EQ(state.Engine.SizeClass, c.size_class);
    EXPECT_DOUBLE_EQ(state.Engine.DisplayLag, c.lag);
  }
}

TEST_F(PictureLoader, BadOrMissingFilesStopNamingTheFileAndLeaveTheSlots) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
    const char* error;
    const char* detail;
  };
  // The three bad files each break one rule: too few words, a width of 6, and a picture whose
  // first word is 200 under a width of 8.
  const Case cases[] = {
      {"GONE.RTN", nullptr, "File not found", "GONE.RTN"},
      {"SHORT.RTN", "8,2,3\n16,2,0\n", "Bad picture file", "SHORT.RTN: the file ends inside picture 1"},
      {"NARROW.RTN", "6,2,3\n16,2,0,0\n", "Bad picture file", "NARROW.RTN: the picture width"},
      {"BIG.RTN", "8,2,3\n200,2,0,0\n", "Bad picture file", "BIG.RTN: picture 1 claims"},
  };
  Write("GOOD.RTN", FileOf(1, 30));
  LoadPrimaryPictures(state, "GOOD.RTN");
  const auto before = PrimaryOrigins();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text) Write(c.name, c.text);
    try {
      LoadPrimaryPictures(state, c.name);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Error(), c.error);
      EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
    }
    EXPECT_EQ(PrimaryOrigins(), before);
    EXPECT_EQ(state.Stimuli.PictureWidth, 8);
  }
}

}  // namespace
}  // namespace velkor::examiner
