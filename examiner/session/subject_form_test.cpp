/*
 * Runs the subject form on scripted keys, then checks the SubjectInfo it returns, the screen as it
 * stood before a given key, and the tones. The fixture keeps the directory on disk apart from the
 * list handed to the form, so the two can disagree. Its checks read the recording of the latest
 * Run, which must come first. Key numbers count from 0 and a "text" item is one key for each
 * character: "text 42" and "key Enter" are keys 0 to 2.
 */
#include "examiner/session/subject_form.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "examiner/examination/recording_pc.hpp"

namespace velkor::examiner {
namespace {

namespace fs = std::filesystem;
using testing::RecordingPc;

// A data directory of its own for each test, removed afterwards.
class SubjectFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velkor-form-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void AddFile(const std::string& name) { std::ofstream(dir_ / name) << "x"; }

  // The form gets only `listed`, never a listing of dir_, so a test that wants the two to agree
  // must call AddFile and pass the name as well. Each call replaces the recording, so tones start
  // again from none.
  SubjectInfo Run(const std::string& keys, std::vector<std::string> listed = {}) {
    pc_ = std::make_unique<RecordingPc>(keys);
    state_ = std::make_unique<ExaminerState>(*pc_, "");
    state_->Head.DataDirectory = dir_.string() + "/";
    state_->BatteryTexts[29 - 1] = "Please type both entries again.";
    state_->BatteryTexts[30 - 1] = "The two entries differ.";
    state_->BatteryTexts[32 - 1] = "Fill in the fields, Esc when done";
    // Longer than the text that says the two entries differ, which is
    // written over it.
    state_->BatteryTexts[33 - 1] = "Type the ID once more now";
    return EnterSubjectInfo(*state_, listed);
  }
  // The screens at the keys, as the form stood before each.
  bool ShownBefore(size_t key_index, int row, const std::string& line) const {
    // A key the form never reached gives false but records no failure here; EXPECT_TRUE around the
    // call makes it one.
    if (key_index >= pc_->keys_seen.size()) return false;
    const std::string& shown = pc_->keys_seen[key_index].screen[row - 1];
    EXPECT_EQ(shown, line) << "before key " << key_index;
    return shown == line;
  }
  int Tones() const {
    return static_cast<int>(std::count(pc_->sounds.begin(), pc_->sounds.end(), "tone 1000"));
  }

  fs::path dir_;
  std::unique_ptr<RecordingPc> pc_;
  std::unique_ptr<ExaminerState> state_;
};

// The ID given and verified, the suggested visit taken.
const char kId42[] = "text 42\nkey Enter\ntext 42\nkey Enter\nkey Enter\n";

// The ID and Enter typed twice are keys 0 to 11, so the screen before key 12 shows the visit
// offered: 1 and 2 are listed, hence 3. Then 2 and Enter are keys 13 and 14, and key 15 only
// answers the notice. The last 3 is typed without Ctrl-End, so nothing of the refused 2 may
// remain.
TEST_F(SubjectFormTest, SuggestsTheFirstFreeVisitAndRefusesAnExistingOne) {
  AddFile("00123-1.DAT");
  AddFile("00123-2.DAT");
  SubjectInfo subject = Run(
      "text 00123\nkey Enter\ntext 00123\nkey Enter\n"
      "key Ctrl-End\ntext 2\nkey Enter\nkey Space\ntext 3\nkey Enter\nkey Esc\n",
      {"00123-1.DAT", "00123-2.DAT"});
  EXPECT_TRUE(ShownBefore(12, 12, "    ID #00123  Visit #3                Age:"));
  EXPECT_TRUE(ShownBefore(15, 24,
                          "    Visit Number Already Exists -- Press a key to continue ..."));
  EXPECT_EQ(subject.Id, "00123");
  EXPECT_EQ(subject.Visit, "3");
  EXPECT_EQ(ResultsFile::BaseName(subject), "00123-3");
}

// With an empty list the form offers visit 1 and Enter takes it. The refusal must then come from a
// look at the disk that ignores the case of letters.
TEST_F(SubjectFormTest, AFileTheListingDidNotSeeIsRefusedToo) {
  AddFile("00042-1.dat");  // another case of letters, not listed
  SubjectInfo subject = Run(
      "text 00042\nkey Enter\ntext 00042\nkey Enter\nkey Enter\nkey Space\ntext 2\nkey Enter\n"
      "key Esc\n");
  EXPECT_EQ(subject.Visit, "2");
  EXPECT_EQ(Tones(), 1);
}

// Enter on the empty ID leads straight to the age, so 33 lands there with no second entry or visit
// between. Without a visit the file name has no "-" part.
TEST_F(SubjectFormTest, AnEmptyIdIsDummyAndAsksNoVisit) {
  SubjectInfo subject = Run("key Enter\ntext 33\nkey Esc\n");
  EXPECT_EQ(subject.Id, "DUMMY");
  EXPECT_EQ(subject.Visit, "");
  EXPECT_EQ(subject.Age, "33");
  EXPECT_EQ(ResultsFile::BaseName(subject), "DUMMY");
}

// NoId, not the ID's text, tells a typed DUMMY from an empty ID. DUMMY.DAT carries no visit number
// and must not count, so DUMMY-1.DAT alone makes the offer 2.
TEST_F(SubjectFormTest, AnIdTypedAsDummyIsARealIdWithAVisit) {
  AddFile("DUMMY-1.DAT");
  SubjectInfo subject = Run("text dummy\nkey Enter\ntext dummy\nkey Enter\nkey Enter\nkey Esc\n",
                            {"DUMMY-1.DAT", "DUMMY.DAT"});
  EXPECT_EQ(subject.Id, "DUMMY");
  EXPECT_FALSE(subject.NoId);
  EXPECT_EQ(subject.Visit, "2");
  EXPECT_EQ(ResultsFile::BaseName(subject), "DUMMY-2");
}

TEST(SubjectForm, ARefusedIdOrVisitSaysWhyUntilItIsTypedAgain) {
  // The field typed again: the message goes with the next field (after five
  // keys for the ID: Home, Ctrl-End, 4, 2, Enter; after four for the visit).
  const std::string id_again = std::string("key Home\nkey Ctrl-End\n") + kId42;
  const std::string visit_again = "key Home\nkey Ctrl-End\ntext 1\nkey Enter\n";
  // Seven keys: 4, 2 and Enter twice, then Ctrl-End to clear the offered visit. With "1.2" and
  // Enter behind them the refused entry ends after 11 keys, with Enter alone after 8.
  const std::string id = "text 42\nkey Enter\ntext 42\nkey Enter\nkey Ctrl-End\n";
  struct Case {
    std::string keys;    // up to the entry that is refused
    size_t refused_key;  // how many keys that is
    const char* why;
    std::string again;  // the field cleared and typed again
    size_t again_keys;  // until the next field
  };
  const Case cases[] = {
      {"text a/b\nkey Enter", 4, "An ID may hold letters, digits and _ only, not \"/\"", id_again, 5},
      {"text ..\nkey Enter", 3, "An ID may hold letters, digits and _ only, not \".\"", id_again, 5},
      {"key Space\ntext a\nkey Enter", 3,
       "An ID may hold letters, digits and _ only, not a blank", id_again, 5},
      {id + "text 1.2\nkey Enter", 11, "A visit may hold letters, digits and _ only, not \".\"",
       visit_again, 4},
      {id + "key Enter", 8, "A visit is needed", visit_again, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Typed again as it should be, then the rest of the form left at once.
    RecordingPc pc(c.keys + "\n" + c.again + "key Esc\n");
    ExaminerState state(pc, "");
    state.Head.DataDirectory = (fs::temp_directory_path() / "velkor-form-none/").string();
    const SubjectInfo subject = EnterSubjectInfo(state, {});
    ASSERT_GT(pc.keys_seen.size(), c.refused_key + c.again_keys);
    EXPECT_EQ(pc.keys_seen[c.refused_key].screen[23], std::string("    ") + c.why);
    // For "a/b" refused_key is 4 and again_keys 5: key 8, the Enter that ends the new entry, still
    // sees the message on row 24, and key 9, the first in the next field, finds the row empty.
    EXPECT_EQ(pc.keys_seen[c.refused_key + c.again_keys - 1].screen[23], std::string("    ") + c.why);
    EXPECT_EQ(pc.keys_seen[c.refused_key + c.again_keys].screen[23], "");
    EXPECT_EQ(std::count(pc.sounds.begin(), pc.sounds.end(), "tone 1000"), 1);
  }
}

TEST_F(SubjectFormTest, TwoDifferentEntriesOfTheIdStartBothAgain) {
  SubjectInfo subject = Run(
      "text 123\nkey Enter\ntext 124\nkey Enter\nkey Space\n"
      "text 555\nkey Enter\ntext 555\nkey Enter\nkey Enter\nkey Esc\n");
  // Before the key that follows the mismatch: both messages.
  EXPECT_TRUE(ShownBefore(8, 13, "        └── The two entries differ.    Gender (M/F):"));
  // The text's 31 characters start in column 13 and end in column 43, over the first four letters
  // of "Ethnicity:" in column 40. On the row above, 23 characters replace 25, and the blanks after
  // the full stop show that the last two were erased.
  EXPECT_TRUE(ShownBefore(8, 14, "            Please type both entries again.icity:        1=Asian"));
  EXPECT_EQ(subject.Id, "555");
  EXPECT_EQ(subject.Visit, "1");
  // The rows are clean again, prompts included.
  EXPECT_TRUE(ShownBefore(10, 13, "                                       Gender (M/F):"));
  EXPECT_TRUE(ShownBefore(10, 14, "                                       Ethnicity:        1=Asian"));
}

// Esc at the visit sounds the tone and asks for the ID afresh: 42 is typed without clearing, yet
// no 7 is left in it.
TEST_F(SubjectFormTest, EscAtTheVisitGoesBackToTheId) {
  SubjectInfo subject =
      Run("text 7\nkey Enter\ntext 7\nkey Enter\nkey Esc\n" + std::string(kId42) + "key Esc\n");
  EXPECT_EQ(subject.Id, "42");
  EXPECT_EQ(Tones(), 1);
}

TEST_F(SubjectFormTest, IdsAndVisitsThatCouldLeaveTheDataDirectoryAreRefused) {
  // Each is typed, refused with the tone, cleared and replaced by a sound one.
  // As typed: a key script item each ("key Space" for a leading blank).
  const char* hostile_ids[] = {"text ..",  "text ../x", "text a/b", "text a\\b", "text c:",
                               "text *",   "text a?",   "text a,b", "text \"a\"", "text 'a'",
                               "key Space\ntext a",      "text a b", "text -",   "text a.b",
                               "text a;b", "text %1"};
  // One tone for each run means that the first entry was refused and nothing after it was. Home
  // and Ctrl-End empty the field, so the refused text cannot mix with the 42 typed next.
  for (const char* id : hostile_ids) {
    SCOPED_TRACE(id);
    SubjectInfo subject = Run(std::string(id) +
                              "\nkey Enter\nkey Home\nkey Ctrl-End\n" + kId42 + "key Esc\n");
    EXPECT_EQ(subject.Id, "42");
    EXPECT_EQ(subject.Visit, "1");
    EXPECT_EQ(Tones(), 1);
  }
  const char* hostile_visits[] = {"..", "/", "\\", "c:", "*", "?", ",", "\"", "1.2", "1 2"};
  for (const char* visit : hostile_visits) {
    SCOPED_TRACE(visit);
    SubjectInfo subject =
        Run(std::string("text 42\nkey Enter\ntext 42\nkey Enter\nkey Ctrl-End\ntext ") + visit +
            "\nkey Enter\nkey Home\nkey Ctrl-End\ntext 2\nkey Enter\nkey Esc\n");
    EXPECT_EQ(subject.Visit, "2");
    EXPECT_EQ(Tones(), 1);
  }
  // Control characters never reach the field.
  SubjectInfo subject = Run("text 4\nkey Ctrl-J\nkey Tab\ntext 2\nkey Enter\ntext 42\nkey Enter\n"
                            "key Enter\nkey Esc\n");
  EXPECT_EQ(subject.Id, "42");
  // Blanks around a visit are dropped, as the form always did.
  subject = Run("text 42\nkey Enter\ntext 42\nkey Enter\nkey Ctrl-End\nkey Space\ntext 2\nkey Enter\nkey Esc\n");
  // Only blanks at the ends of a visit are cut off: "1 2" is refused above, and so is an ID with a
  // leading blank.
  EXPECT_EQ(subject.Visit, "2");
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SubjectFormTest, FieldRules) {
  struct Case {
    const char* name;
    const char* keys;  // after the empty ID, from the age field on
    std::string SubjectInfo::*field;
    const char* value;
    int tones;
  };
  // Limits are tried on both sides: ages 4 and 100 are refused, 5 and 99 taken. After a refused
  // education 5 is typed without Ctrl-End, so that field must have been emptied. The leading
  // Enters pick the field: none for the age, three for education, ten for the notes, from which
  // one more returns to the age.
  const Case cases[] = {
      {"age empty", "key Esc", &SubjectInfo::Age, "", 0},
      {"age 4 refused", "text 4\nkey Enter\nkey Ctrl-End\ntext 45\nkey Esc", &SubjectInfo::Age,
       "45", 1},
      {"age 100 refused", "text 100\nkey Enter\nkey Ctrl-End\ntext 99\nkey Esc", &SubjectInfo::Age,
       "99", 1},
      {"age with a comma refused", "text 4,\nkey Enter\nkey Ctrl-End\ntext 5\nkey Esc",
       &SubjectInfo::Age, "5", 1},
      {"age with a leading blank refused", "key Space\ntext 45\nkey Enter\nkey Home\nkey Ctrl-End\nkey Esc",
       &SubjectInfo::Age, "", 1},
      {"Esc never keeps a bad value", "text 4\nkey Esc\nkey Ctrl-End\nkey Esc", &SubjectInfo::Age,
       "", 1},
      {"gender upper-cased", "key Enter\ntext f\nkey Esc", &SubjectInfo::Gender, "F", 0},
      {"gender X refused", "key Enter\ntext x\nkey Enter\ntext m\nkey Esc", &SubjectInfo::Gender,
       "M", 1},
      {"ethnicity 7 refused", "key Enter\nkey Enter\ntext 7\nkey Enter\ntext 6\nkey Esc",
       &SubjectInfo::Ethnicity, "6", 1},
      {"ethnicity 0 taken", "key Enter\nkey Enter\ntext 0\nkey Esc", &SubjectInfo::Ethnicity, "0",
       0},
      {"education 0 refused and emptied",
       "key Enter\nkey Enter\nkey Enter\ntext 0\nkey Enter\ntext 5\nkey Esc",
       &SubjectInfo::Education, "5", 1},
      {"education 31 refused and emptied",
       "key Enter\nkey Enter\nkey Enter\ntext 31\nkey Enter\ntext 5\nkey Esc",
       &SubjectInfo::Education, "5", 1},
      {"education 12", "key Enter\nkey Enter\nkey Enter\ntext 12\nkey Esc", &SubjectInfo::Education,
       "12", 0},
      {"allergies y", "key Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\ntext y\nkey Esc",
       &SubjectInfo::Allergies, "Y", 0},
      {"occupation free, upper-cased",
       "key Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
       "text nurse, retired\nkey Esc",
       &SubjectInfo::Occupation, "NURSE, RETIRED", 0},
      {"Enter in the notes goes back to the age",
       "key Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
       "key Enter\nkey Enter\ntext seen\nkey Enter\ntext 50\nkey Esc",
       &SubjectInfo::Age, "50", 0},
      {"Down moves on like Enter", "key Down\ntext m\nkey Esc", &SubjectInfo::Gender, "M", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Enter in front leaves the ID empty, so no visit is asked and the row's keys begin in the
    // age field.
    SubjectInfo subject = Run(std::string("key Enter\n") + c.keys + "\n");
    EXPECT_EQ(subject.*c.field, c.value);
    EXPECT_EQ(Tones(), c.tones);
  }
}

TEST_F(SubjectFormTest, AValueThatBreaksItsRuleSaysWhatTheFieldTakesUntilItIsRight) {
  struct Case {
    const char* keys;  // after the empty ID: fields passed, then the bad value and Enter
    // The Enter for the empty ID is key 0, so in the first case 4 and Enter are keys 1 and 2, and
    // key 3 is the first to see the message.
    int refused_key;   // the key after that Enter
    const char* why;
  };
  const Case cases[] = {
      {"text 4\nkey Enter", 3, "Age: 5 to 99 years, or leave it empty"},
      {"key Enter\ntext 1\nkey Enter", 4, "Gender: M or F, or leave it empty"},
      {"key Enter\nkey Enter\nkey Enter\nkey Enter\ntext x\nkey Enter", 7,
       "Vision: N (normal) or C (corrected), or leave it empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Emptied and left empty, then the form ended on the next field.
    Run(std::string("key Enter\n") + c.keys + "\nkey Ctrl-End\nkey Enter\nkey Esc\n");
    ASSERT_GT(pc_->keys_seen.size(), static_cast<size_t>(c.refused_key + 1));
    ShownBefore(c.refused_key, 24, std::string("    ") + c.why);
    // Ctrl-End and Enter take two keys, so this is the Esc in the next field: the empty value was
    // accepted and the message went with it.
    ShownBefore(c.refused_key + 2, 24, "");
    EXPECT_EQ(Tones(), 1);
  }
}

TEST_F(SubjectFormTest, TheFormScreen) {
  Run("key Enter\nkey Esc\n");
  const auto& screen = pc_->keys_seen.at(0).screen;
  std::string line;
  // The line character is several bytes in UTF-8, so the row is appended piece by piece;
  // std::string(79, c) repeats a single byte.
  for (int i = 0; i < 79; ++i) line += "─";
  EXPECT_EQ(screen[9], line);
  EXPECT_EQ(screen[11], "    ID #       Visit #                 Age:");
  EXPECT_EQ(screen[13], "                                       Ethnicity:        1=Asian");
  EXPECT_EQ(screen[17],
            "    Any Allergies (Y/N)?                                 5=White (not Hispanic)");
  EXPECT_EQ(screen[22], "    Misc Notes:");
  EXPECT_EQ(screen[24], "    Press Alt-X to return to DOS");
  // From the age on, the battery's own prompt.
  EXPECT_EQ(pc_->keys_seen.at(1).screen[24],
            "    Fill in the fields, Esc when done (or Alt-X to return to DOS)");
}

TEST_F(SubjectFormTest, LongBatteryTextsStayOnTheirRow) {
  // The two entries are keys 0 to 3, so key 4 sees the mismatch. Enter on the empty ID is key 5,
  // and key 6 sees the age field with the battery's prompt.
  pc_ = std::make_unique<RecordingPc>("text 1\nkey Enter\ntext 2\nkey Enter\nkey Space\nkey Enter\nkey Esc\n");
  state_ = std::make_unique<ExaminerState>(*pc_, "");
  state_->Head.DataDirectory = dir_.string() + "/";
  const std::string long_text(120, 'L');
  for (int n : {29, 30, 32, 33}) state_->BatteryTexts[n - 1] = long_text;
  const SubjectInfo subject = EnterSubjectInfo(*state_, {});
  EXPECT_EQ(subject.Id, "DUMMY");
  const auto& mismatch = pc_->keys_seen.at(4).screen;
  // Starting in column 13, the message has 80 - 12 = 68 columns for its 120 characters. The
  // education row under the messages must keep its prompt, which a wrapped text would overwrite.
  EXPECT_EQ(mismatch[12], "        └── " + std::string(68, 'L'));
  EXPECT_EQ(mismatch[13], "            " + std::string(68, 'L'));
  EXPECT_EQ(mismatch[14].substr(0, 31), "    Years of Education (01-30):");
  const auto& later = pc_->keys_seen.at(6).screen;
  // From column 5 there is room for 80 - 4 = 76 characters, which leaves none for the Alt-X note.
  // The empty row above shows that no text spilled or scrolled into it.
  EXPECT_EQ(later[24], "    " + std::string(76, 'L'));
  EXPECT_EQ(later[23], "");
}

TEST(ListResultsFiles, ListsInUpperCaseAndFailsOnlyOnAnUnreadableDirectory) {
  const fs::path dir = fs::temp_directory_path() / ("velkor-list-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "00123-2.dat") << "x";
  std::ofstream(dir / "00123-1.DAT") << "x";
  std::ofstream(dir / "notes.txt") << "x";
  std::string reason;
  auto names = ListResultsFiles(dir.string() + "/", reason);
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"00123-1.DAT", "00123-2.DAT"}));
  EXPECT_EQ(SuggestedVisit("00123", *names), "3");
  EXPECT_EQ(SuggestedVisit("00124", *names), "1");

  names = ListResultsFiles(dir.string() + "/missing/", reason);
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());

  // A name of 300 characters is over the 255 that common file systems allow, so the lookup fails
  // with an error other than "not found". Unlike a directory without read permission, it fails for
  // root too.
  names = ListResultsFiles(dir.string() + "/" + std::string(300, 'x') + "/", reason);
  EXPECT_FALSE(names);
  EXPECT_FALSE(reason.empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velkor::examiner
