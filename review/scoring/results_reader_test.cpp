#include "review/scoring/results_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.hpp"
#include "review/scoring/scores.hpp"
#include "tests/review/results_text.hpp"

namespace velkor::review {
namespace {

using testing::ChoiceBlock;
using testing::FixtureHead;
using testing::FixtureText;
using testing::kClosingLine;
using testing::SimpleBlock;
using testing::TaskLine;

// Norms for the cases below: only task 3 (and 1) measure 2 has an SD.
NormTable SmallNorms() {
  // In each cell the fourth number acts as the mean and the fifth as the SD in z = (value - mean)
  // / SD. Changing either changes the z-scores that several tests below expect.
  NormTable norms;
  norms.cells[1][kMeanRt] = {0, 0, 40, 250, 50};
  norms.cells[3][kMeanRt] = {0, 0, 40, 400, 40};
  return norms;
}

// The name given here is what error messages carry, so the damaged-file cases look for "TEST.DAT".
// Bytes go straight to ParseExamRecord and no file of that name is opened.
ExamRecord Parse(const std::string& text, const NormTable& norms = SmallNorms()) {
  return ParseExamRecord(text, "TEST.DAT", norms);
}

// The subject ID, examination number and occupation come back with their padding, because
// ColumnText cuts by column and trims nothing: the examination number is 5 characters wide and the
// occupation 30.
TEST(ResultsReader, ReadsTheHandWrittenFixture) {
  const ExamRecord exam = Parse(FixtureText("three_tasks.DAT"));
  EXPECT_EQ(exam.medical_record, "MRN 778-12");
  EXPECT_EQ(exam.diagnosis, "Mild head injury, 2026");
  EXPECT_EQ(exam.notes, "Wore glasses");
  EXPECT_EQ(exam.SubjectId(), "00042");
  EXPECT_EQ(exam.ExamNumber(), " 1   ");
  EXPECT_EQ(exam.Occupation(), "Engineer                      ");
  EXPECT_EQ(exam.site_number, 12);
  EXPECT_FALSE(exam.demonstration);
  EXPECT_EQ(exam.exam_date, "22 Dec 2026");
  EXPECT_EQ(exam.gender, "Male");
  EXPECT_EQ(exam.handedness, "Right");
  EXPECT_EQ(exam.race, "White (not Hispanic)");
  EXPECT_EQ(exam.vision, "Corrected");
  EXPECT_EQ(exam.result_lines.size(), 19u);  // header lines to the closing line
  EXPECT_EQ(exam.tasks_present, 3);

  // The 19 result lines are 3 header lines, blocks of 3, 6 and 6 lines, and the closing line. The
  // closing line joins no block: its columns 15-17 hold "IME", which reads as task 0.
  ASSERT_EQ(exam.blocks.size(), 3u);
  // A simple block fills count and leaves both target fields at 0; a choice block does the
  // reverse, and its list of times is as long as its target count.
  struct Expected {
    int task, lines;
    float best, worst, count, targets, nontargets, median;
    size_t times;
  };
  // Task 3 has six times, so its median is the mean of the third and fourth after sorting: a =
  // floor(3 + 0.6) = 3 and b = floor(3 + 1.1) = 4. With five times both come to 3, the single
  // middle value.
  const Expected expected[] = {
      {1, 3, 250, 320, 5, 0, 0, 280, 5},
      {3, 6, 300, 1000, 0, 6, 4, 425, 6},
      {11, 6, 600, 3000, 0, 5, 5, 700, 5},
  };
  for (size_t b = 0; b < 3; ++b) {
    const TaskBlock& block = exam.blocks[b];
    const Expected& e = expected[b];
    EXPECT_EQ(block.task_number, e.task) << b;
    EXPECT_EQ(block.custom_task_number, 0) << b;
    EXPECT_EQ(block.line_count, e.lines) << b;
    EXPECT_EQ(block.best_rt, e.best) << b;
    EXPECT_EQ(block.worst_rt, e.worst) << b;
    EXPECT_EQ(block.rt_count, e.count) << b;
    EXPECT_EQ(block.target_count, e.targets) << b;
    EXPECT_EQ(block.nontarget_count, e.nontargets) << b;
    EXPECT_EQ(block.median_rt, e.median) << b;
    EXPECT_EQ(block.reaction_times.size(), e.times) << b;
  }
  // The parser sorts the times in place to find the median, so this list is in ascending order
  // whatever order the line has.
  EXPECT_EQ(exam.blocks[0].reaction_times, (std::vector<float>{250, 260, 280, 300, 320}));
  // Screening z-scores against SmallNorms: (280-250)/50 and (425-400)/40,
  // negated because a longer time is worse; measures without SD give 0.
  EXPECT_FLOAT_EQ(exam.screening_z[kMeanRt][1], -0.6f);
  EXPECT_FLOAT_EQ(exam.screening_z[kMeanRt][3], -0.625f);
  EXPECT_EQ(exam.screening_z[kTruePositives][3], 0);
}

TEST(ResultsReader, FormatsExamDates) {
  // The separators are not looked at: month, day and year come from columns 1-2, columns 4-5 and
  // the last four characters. "-3" reads as month -3 and is refused before it can index the month
  // names, while month 0 picks the empty name and leaves two blanks in "05  2000".
  const std::pair<const char*, const char*> cases[] = {
      {"04-27-1987", "27 Apr 1987"}, {"12/31/1999", "31 Dec 1999"}, {"13-01-1990", "Date Error"},
      {"-3-22-2026", "Date Error"},  {"00-05-2000", "05  2000"},    {"01-02-2003", "02 Jan 2003"},
  };
  for (auto [text, formatted] : cases) EXPECT_EQ(FormatExamDate(text), formatted) << text;
}

// Columns 17-18 of an information line choose the field: 3, 4 and 5 are stored and other numbers
// are passed over. The inserted lines carry 7 and 2, so the three texts must come out as the
// fixture head has them.
TEST(ResultsReader, InformationLinesSetOnlyTheirOwnTexts) {
  std::string text = FixtureHead();
  // Replace information line 4 and add lines numbered 1, 2 and 7 in front.
  text.insert(0, "00042 1    0 I   7 seven\r\n00042 1    0 I   2 two\r\n");
  const ExamRecord exam = Parse(text + kClosingLine);
  EXPECT_EQ(exam.diagnosis, "Mild head injury, 2026");
  EXPECT_EQ(exam.medical_record, "MRN 778-12");
  EXPECT_EQ(exam.notes, "Wore glasses");
}

// The times are given unsorted, so a median taken without sorting would fail. For the four times
// of task 4, a = floor(2 + 0.6) = 2 and b = floor(2 + 1.1) = 3, giving (350 + 400) / 2 = 375.
TEST(ResultsReader, MediansOfOddAndEvenLists) {
  const ExamRecord exam = Parse(FixtureHead() + ChoiceBlock(3, {400, 300, 500, 350, 450}, "200", "400", "5", "0", "0.9") +
                                ChoiceBlock(4, {300, 400, 350, 500}, "200", "375", "4", "0", "0.9") +
                                SimpleBlock(1, {}, "0", "0") + kClosingLine);
  ASSERT_EQ(exam.blocks.size(), 3u);
  EXPECT_EQ(exam.blocks[0].median_rt, 400);
  EXPECT_EQ(exam.blocks[1].median_rt, 375);
  EXPECT_EQ(exam.blocks[2].median_rt, 0);  // no times at all
}

TEST(ResultsReader, CustomTasksAreMappedByTheirKindAndKeepTheirNumber) {
  // The kind in column 21 of the first line: 1 simple, 2 choice, 3
  // interference; later lines take the first line's task number.
  struct Case {
    std::string block;
    int custom, task, lines;
  };
  // The third case overwrites column 21 of a choice block's first line, turning kind 2 into kind
  // 3, so the same rows must land on task 7 instead of 3. Number 22 is the lowest custom one, as
  // 21 is still a standard task.
  const Case cases[] = {
      {SimpleBlock(22, {400, 500}, "100", "450"), 22, 1, 3},
      {ChoiceBlock(25, {400, 500}, "100", "450", "2", "0", "0.9"), 25, 3, 6},
      {testing::Put(ChoiceBlock(30, {400, 500}, "100", "450", "2", "0", "0.9"), 21, "3"), 30, 7, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.custom);
    const ExamRecord exam = Parse(FixtureHead() + c.block + kClosingLine);
    // One block shows that the later rows followed the first: they hold no kind of their own, and
    // a row that did not take over the previous task number would open another block.
    ASSERT_EQ(exam.blocks.size(), 1u);
    EXPECT_EQ(exam.blocks[0].task_number, c.task);
    EXPECT_EQ(exam.blocks[0].custom_task_number, c.custom);
    EXPECT_EQ(exam.blocks[0].line_count, c.lines);
    EXPECT_TRUE(exam.present[c.task]);
    EXPECT_EQ(exam.blocks[0].median_rt, 450);  // its times found where its kind writes them
  }
}

// Tasks present counts the task numbers 1-21 that have a line, each once.
TEST(ResultsReader, TasksPresentCountsEachTaskNumberOnce) {
  // The second copy opens a new block but sets the same present flag again, and the count adds up
  // flags, not blocks.
  const std::string simple = SimpleBlock(1, {250}, "  10", " 250.00");
  const ExamRecord exam =
      Parse(FixtureHead() + simple + simple + SimpleBlock(21, {250}, "  10", " 250.00") +
            ChoiceBlock(25, {400, 500}, "100", "450", "2", "0", "0.9") + kClosingLine);
  EXPECT_EQ(exam.tasks_present, 3);  // 1, 21 and the custom task scored as 3
  EXPECT_TRUE(exam.present[21]);
}

TEST(ResultsReader, ARepeatedTaskOpensASecondBlockWhoseScoresCount) {
  const ExamRecord exam = Parse(FixtureHead() + SimpleBlock(1, {250}, "  10", " 250.00") +
                                SimpleBlock(1, {350}, "  10", " 350.00") + kClosingLine);
  // The repeat is recognised by its row number falling from 2 back to 0 while the task number
  // stays the same.
  ASSERT_EQ(exam.blocks.size(), 2u);
  EXPECT_FLOAT_EQ(exam.screening_z[kMeanRt][1], -2.0f);  // (350 - 250) / 50, negated
  EXPECT_EQ(exam.tasks_present, 1);
  // A last run that cannot be scored leaves nothing, not the earlier run's z.
  const ExamRecord unscored = Parse(FixtureHead() + SimpleBlock(1, {350}, "  10", " 350.00") +
                                    SimpleBlock(1, {250}, "   0", "   0.00") + kClosingLine);
  // The z of a measure is set to 0 before the check that the block is scored. Without that reset
  // the first run's -2 would still stand here.
  EXPECT_EQ(unscored.screening_z[kMeanRt][1], 0);
}

TEST(ResultsReader, ALineOfTaskZeroEndsABlock) {
  // The blank line put after row 0 reads as task 0, which opens no block but becomes the previous
  // task. Row 1 of task 1 then looks like a change of task and starts a block of its own.
  const std::string block = SimpleBlock(1, {250}, "  10", " 250.00");
  const size_t second_line = block.find("\r\n") + 2;
  const ExamRecord exam = Parse(FixtureHead() + block.substr(0, second_line) + "\r\n" +
                                block.substr(second_line) + kClosingLine);
  ASSERT_EQ(exam.blocks.size(), 2u);
  EXPECT_EQ(exam.blocks[0].line_count, 1);
  EXPECT_EQ(exam.blocks[1].task_number, 1);
  EXPECT_EQ(exam.blocks[1].line_count, 2);
}

// The screening z-scores the verdict is made of: an empty field that the
// norms cover is a missing measure (-9), a written 0 is scored, and what the
// norms do not cover or a run that cannot be scored counts for nothing.
TEST(ResultsReader, ScreeningCountsOnlyWhatIsScored) {
  // These cells add norms for just the measures under test. Task 6 gets none, and task 3 gets none
  // for false positives, so that both ways of lacking a norm are covered.
  NormTable norms = SmallNorms();
  norms.cells[1][kRange] = {0, 0, 40, 60, 20};
  norms.cells[3][kRange] = {0, 0, 40, 500, 100};
  norms.cells[3][kTruePositives] = {0, 0, 40, 5.5f, 0.5f};
  norms.cells[10][kMeanRt] = {0, 0, 40, 250, 50};
  norms.cells[4][kAPrime] = {0, 0, 40, 0.75f, 0.25f};
  const std::vector<int> five = {250, 260, 270, 280, 290};
  // The width of the blanks matters: an all-blank field is turned into the text "0" and counts as
  // missing, whereas "   0" keeps its blanks, differs from "0" and is scored as a value of 0.
  const ExamRecord exam =
      Parse(FixtureHead() + SimpleBlock(1, five, "    ", " 270.00") +
                ChoiceBlock(3, five, "   0", " 400.00", "   ", "  0", "   0.9000") +
                SimpleBlock(6, five, "    ", " 270.00") + SimpleBlock(10, {250}, "   0", "   0.00") +
                ChoiceBlock(4, five, "   0", " 400.00", "  1", "  4", " -0.2500") + kClosingLine,
            norms);
  // The -9 is set after the sign change for measures where higher is worse; in the other order a
  // missing range would come out as +9.
  EXPECT_EQ(exam.screening_z[kRange][1], -9);
  EXPECT_FLOAT_EQ(exam.screening_z[kMeanRt][1], -0.4f);  // (270 - 250) / 50, negated
  EXPECT_FLOAT_EQ(exam.screening_z[kRange][3], 5.0f);    // a real 0 ms: (0 - 500) / 100, negated
  EXPECT_EQ(exam.screening_z[kTruePositives][3], -9);
  EXPECT_EQ(exam.screening_z[kFalsePositives][3], 0);  // no norms
  EXPECT_EQ(exam.screening_z[kRange][6], 0);           // task 6 has no norms at all
  // One reaction time gives no mean: not a run 5 SDs faster than the norm.
  EXPECT_EQ(exam.screening_z[kMeanRt][10], 0);
  // More false alarms than hits give a negative A': a score, not a missing one.
  EXPECT_FLOAT_EQ(exam.screening_z[kAPrime][4], -4.0f);  // (-0.25 - 0.75) / 0.25
}

// The closing line ends the file for the reader: what follows it (a second
// session copied onto the end) is not read into this examination.
TEST(ResultsReader, NothingAfterTheClosingLineIsRead) {
  // The closing line itself is stored before the loop stops, hence the final 1 in the line count
  // below.
  const ExamRecord exam = Parse(FixtureHead() + SimpleBlock(1, {250}, "  10", " 250.00") + kClosingLine +
                                SimpleBlock(6, {250}, "  10", " 250.00") + kClosingLine);
  EXPECT_EQ(exam.blocks.size(), 1u);
  EXPECT_FALSE(exam.present[6]);
  EXPECT_EQ(exam.result_lines.size(), 3u + 3 + 1);
}

// Only exactly -1 marks a demonstration; other negative numbers are ordinary site numbers. The
// search text runs on past the number to pin the right field, and three characters replace three
// so that later columns stay put.
TEST(ResultsReader, ASiteNumberOfMinusOneMarksDemonstrationData) {
  const std::pair<const char*, bool> cases[] = {{" -1", true}, {" -2", false}, {" -9", false}, {"  0", false}, {" 99", false}};
  for (auto [site, demonstration] : cases) {
    std::string text = FixtureHead();
    text.replace(text.find(" 12   1.00"), 3, site);
    const ExamRecord exam = Parse(text + kClosingLine);
    EXPECT_EQ(exam.demonstration, demonstration) << site;
    EXPECT_EQ(exam.site_number, std::stof(site)) << site;
  }
}

// The codes of the second header line and the words the reports print.
TEST(ResultsReader, HeaderCodesBecomeWords) {
  struct Case {
    char gender, hand, race, vision;
    const char *gender_word, *hand_word, *race_word, *vision_word;
  };
  // Codes outside the known letters give an empty word. For race, '0' and '7' stand just outside
  // the accepted '1' to '6', which is what keeps the lookup inside its table of words.
  const Case cases[] = {
      {'M', 'R', '1', 'C', "Male", "Right", "Asian", "Corrected"},
      {'F', 'L', '2', 'N', "Female", "Left", "African-American", "Normal"},
      {'X', 'X', '3', 'X', "", "", "Hispanic/Latino", ""},
      {' ', ' ', '4', ' ', "", "", "American Indian", ""},
      {'M', 'R', '5', 'C', "Male", "Right", "White (not Hispanic)", "Corrected"},
      {'M', 'R', '6', 'C', "Male", "Right", "Other", "Corrected"},
      {'M', 'R', '7', 'C', "Male", "Right", "", "Corrected"},
      {'M', 'R', '0', 'C', "Male", "Right", "", "Corrected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((std::string{c.gender, c.hand, c.race, c.vision}));
    std::string text = FixtureHead();
    // The offsets below are one less than the column numbers, since columns count from 1 and the
    // string from 0.
    const size_t line2 = text.find("00042 1    2 T   1");
    text[line2 + 23] = c.gender;  // columns 24, 26, 28 and 33
    text[line2 + 25] = c.hand;
    text[line2 + 27] = c.race;
    text[line2 + 32] = c.vision;
    const ExamRecord exam = Parse(text + kClosingLine);
    EXPECT_EQ(exam.gender, c.gender_word);
    EXPECT_EQ(exam.handedness, c.hand_word);
    EXPECT_EQ(exam.race, c.race_word);
    EXPECT_EQ(exam.vision, c.vision_word);
  }
}

// Damaged files: each either reads without harm or stops with a message
// that names the error, the file and the line.
TEST(ResultsReader, DamagedFiles) {
  const std::string fixture = FixtureText("three_tasks.DAT");
  const std::string head = FixtureHead();
  const std::string simple = SimpleBlock(1, {250, 260}, "  10", " 255.00");
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  struct Case {
    const char* what;
    std::string text;
    std::string error;       // empty: the file reads
    std::string where = {};  // part of the message
  };
  // Cuts the file 30 characters into row 2 of task 3, ahead of columns 46 and 51 where the range
  // and mean RT stand.
  std::string truncated = fixture.substr(0, fixture.find("00042 1    9 T  32") + 30);
  std::string letters = head + TaskLine(1, 0) + TaskLine(1, 1, {{20, "  XX"}, {25, "  250"}}) +
                        TaskLine(1, 2, {{46, "  10"}, {51, "ABC.DEF"}}) + kClosingLine;
  std::string thirty_one = head;
  for (int i = 0; i < 31; ++i) thirty_one += SimpleBlock(i % 2 ? 6 : 1, {250}, "  10", " 250.00");
  std::string too_many_lines = head + repeat("\r\n", 300) + simple + kClosingLine;
  std::string eleven_lines = head + simple + repeat(TaskLine(1, 9, {{46, "  10"}}), 8) + kClosingLine;
  // This block also lacks its last row, yet it must stop: the limit on the count is tested before
  // a cut-short block has its times set aside.
  std::string too_many_times = head + TaskLine(1, 0) + TaskLine(1, 1, {{20, "9999"}}) + kClosingLine;
  std::string negative_month = head;
  negative_month.replace(negative_month.find("12-22-2026"), 10, "-3-22-2026");
  std::string huge = head + TaskLine(1, 0) + TaskLine(1, 1, {{20, "   1"}, {25, " 9E99"}}) +
                     TaskLine(1, 2, {{46, "  10"}, {51, " 255.00"}}) + kClosingLine;
  std::string only_information = fixture.substr(0, fixture.find("00042 1    1 T"));
  std::string huge_a_prime = head + ChoiceBlock(3, {250, 260, 270, 280, 290}, "  40", " 270.00", "  5", "  0", "    9E99") + kClosingLine;
  std::string overcounted = head + TaskLine(1, 0) + TaskLine(1, 1, {{20, "   5"}, {25, "  250  260"}}) +
                            TaskLine(1, 2, {{46, "  10"}, {51, " 255.00"}}) + kClosingLine;
  std::string overcounted_targets = ChoiceBlock(3, {250, 260, 270, 280, 290}, "  40", " 270.00", "  5", "  0", "  0.9000");
  overcounted_targets.replace(overcounted_targets.find("T  34    5"), 10, "T  34    6");
  overcounted_targets = head + overcounted_targets + kClosingLine;

  // Kinds 5 and 7 match no known kind, so the task keeps its own number: 25 is within the model's
  // range and reads, 999 is beyond it and stops.
  const Case cases[] = {
      {"cut inside a block", truncated, ""},
      {"letters where numbers stand", letters, ""},
      {"31 task blocks", thirty_one, "More than 30 task blocks", "TEST.DAT, line 99"},
      {"more result lines than the limit", too_many_lines, "More than 304 result lines",
       "TEST.DAT, line 310"},
      {"eleven lines in one block", eleven_lines, "More than 10 lines in one task block",
       "TEST.DAT, line 19"},
      {"more reaction times than a block holds", too_many_times,
       "More than 300 reaction times in one task", "TEST.DAT, line 10"},
      {"unknown task number", head + TaskLine(999, 0, {{21, "7"}}) + kClosingLine,
       "Unknown task number 999", "TEST.DAT, line 9"},
      {"negative task number", head + TaskLine(-5, 0) + kClosingLine, "Unknown task number -5",
       "TEST.DAT, line 9"},
      {"a task the norms do not know", head + TaskLine(25, 0, {{21, "5"}}) + kClosingLine, ""},
      {"negative month", negative_month + kClosingLine, ""},
      {"a number too large for a single", huge, "Overflow", "TEST.DAT, line 10"},
      {"a number too large in the last line of a block", huge_a_prime, "Overflow", "TEST.DAT, line 12"},
      {"a count beyond the times listed", overcounted, "5 reaction times counted but 2 listed",
       "TEST.DAT, line 10"},
      {"a target count beyond the times listed", overcounted_targets, "6 reaction times counted but 5 listed",
       "TEST.DAT, line 13"},
      {"the most reaction times a block may list", head + SimpleBlock(1, std::vector<int>(300, 250), "   0", " 250.00") + kClosingLine, ""},
      {"nothing but information lines", only_information, "Input past end of file", "TEST.DAT"},
      {"empty file", "", "Input past end of file", "TEST.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const ExamRecord exam = Parse(c.text);
      // Both branches compare with the expected error, so a case fails if it reads when it should
      // stop and also if it stops when its error is empty.
      EXPECT_EQ(c.error, "") << "read without error";
      for (const TaskBlock& block : exam.blocks) {
        EXPECT_LE(block.line_count, kMaxBlockLines);
        EXPECT_LE(block.reaction_times.size(), size_t{kMaxReactionTimes});
      }
    } catch (const FatalError& error) {
      EXPECT_EQ(error.Error(), c.error);
      EXPECT_NE(error.Subject().find(c.where), std::string::npos) << error.what();
    }
  }

  // What the readable ones give.
  const ExamRecord cut = Parse(truncated);
  // Task 11 lies wholly beyond the cut, and the text has no closing line; reaching the end of the
  // text finishes the record just as well.
  ASSERT_EQ(cut.blocks.size(), 2u);
  EXPECT_EQ(cut.blocks[1].line_count, 3);
  // Its mean RT is gone: the run cannot be judged, and counts for nothing.
  NotScorableReason reason;
  EXPECT_EQ(ClassifyBlock(cut.blocks[1], SmallNorms(), &reason), BlockStatus::kNotScorable);
  EXPECT_EQ(reason, NotScorableReason::kFiguresMissing);
  // No earlier run of task 3 exists, so nothing was there to keep and the z stays at its starting
  // 0.
  EXPECT_EQ(cut.screening_z[kMeanRt][3], 0);
  const ExamRecord damaged = Parse(letters);
  EXPECT_EQ(damaged.blocks[0].reaction_times.size(), 0u);  // count "XX" reads as 0
  // Not a perfect 0 ms.
  EXPECT_EQ(ClassifyBlock(damaged.blocks[0], SmallNorms(), &reason), BlockStatus::kNotScorable);
  EXPECT_EQ(reason, NotScorableReason::kFiguresMissing);
  const ExamRecord unknown = Parse(head + TaskLine(25, 0, {{21, "5"}}) + kClosingLine);
  ASSERT_EQ(unknown.blocks.size(), 1u);
  EXPECT_EQ(unknown.blocks[0].task_number, 25);
  EXPECT_EQ(Parse(negative_month + kClosingLine).exam_date, "Date Error");
}

// A repeat of a task cut short judges nothing: the whole run before it
// keeps its scores, and the repeat is not counted as run.
TEST(ResultsReader, ARepeatCutShortLeavesTheWholeRunBeforeIt) {
  const std::string head = FixtureHead();
  // The two runs have different means, so the z tells which of them was counted.
  const std::string slow = ChoiceBlock(3, {560, 560, 560, 560, 560}, "  40", " 560.00", "  5", "  0", "   0.9000");
  for (int rows = 1; rows <= 6; ++rows) {
    SCOPED_TRACE(std::to_string(rows) + " rows of the repeat");
    std::string repeat = ChoiceBlock(3, {400, 400, 400, 400, 400}, "  40", " 400.00", "  5", "  0", "   0.9000");
    size_t end = 0;
    // Each pass moves the end just past the next line break, so the repeat is cut after whole
    // rows, from row 0 alone up to all six.
    for (int k = 0; k < rows; ++k) end = repeat.find("\r\n", end) + 2;
    const ExamRecord exam = Parse(head + slow + repeat.substr(0, end));
    ASSERT_EQ(exam.blocks.size(), 2u);
    EXPECT_EQ(exam.blocks[1].rows_missing, rows < 6);
    // 560 ms against 400 +/- 40 is z -4; the whole repeat's 400 ms is z 0.
    EXPECT_FLOAT_EQ(exam.screening_z[kMeanRt][3], rows < 6 ? -4 : 0);
    const ExamCoverage coverage = DescribeCoverage(exam, SmallNorms());
    EXPECT_EQ(coverage.tasks_run, 1);
    EXPECT_EQ(coverage.tasks_scored, 1);
    EXPECT_EQ(coverage.not_scorable, rows < 6 ? std::vector<int>{2} : std::vector<int>{});
  }
}

// Which blocks lack a row: a simple block has 3, a choice block 6, each
// numbered from 0 in order.
TEST(ResultsReader, ABlockLackingARowIsCutShort) {
  const std::string head = FixtureHead();
  const std::string simple = SimpleBlock(1, {250, 260, 270, 280, 290}, "  40", " 270.00");
  const std::string choice = ChoiceBlock(3, {400, 400, 400, 400, 400}, "  40", " 400.00", "  5", "  0", "   0.9000");
  // Splits a block into lines with their line breaks kept and joins the chosen ones, counted from
  // 0, so a row can be dropped or doubled.
  auto rows = [](const std::string& block, std::vector<int> keep) {
    std::vector<std::string> lines;
    for (size_t at = 0, eol; (eol = block.find("\r\n", at)) != std::string::npos; at = eol + 2)
      lines.push_back(block.substr(at, eol - at + 2));
    std::string out;
    for (int k : keep) out += lines[k];
    return out;
  };
  struct Case {
    const char* what;
    std::string block;
    bool missing;
  };
  // The last case still has six lines, so the line count alone would pass it; it is caught because
  // the fourth line says row 2 where 3 is due. As the row number does not fall, the lines remain
  // one block.
  const Case cases[] = {
      {"a whole simple block", simple, false},
      {"a simple block ending after row 1", rows(simple, {0, 1}), true},
      {"a whole choice block", choice, false},
      {"a choice block without row 3", rows(choice, {0, 1, 2, 4, 5}), true},
      {"a choice block with row 2 twice where row 3 was", rows(choice, {0, 1, 2, 2, 4, 5}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExamRecord exam = Parse(head + c.block + kClosingLine);
    ASSERT_EQ(exam.blocks.size(), 1u);
    EXPECT_EQ(exam.blocks[0].rows_missing, c.missing);
  }
}

TEST(MeasureLocator, MeasuresStandWhereTheTableSays) {
  const MeasureLocatorTable locator;
  EXPECT_EQ(locator.Locate(kRange, 1).line, 3);
  EXPECT_EQ(locator.Locate(kRange, 1).column, 46);
  EXPECT_EQ(locator.Locate(kMeanRt, 21).column, 51);
  EXPECT_EQ(locator.Locate(kMeanRt, 11).line, 0);
  EXPECT_EQ(locator.Locate(kAPrime, 17).line, 4);
  EXPECT_EQ(locator.Locate(kAPrime, 17).column, 31);
  EXPECT_EQ(locator.Locate(kAPrime, 17).width, 8);
  EXPECT_FALSE(locator.IsChoiceTask(15));
  EXPECT_TRUE(locator.IsChoiceTask(11));
  // Numbers below 1 are refused before the offset is computed as an unsigned value; 22 and above
  // point past the end of the table text, whose last group belongs to task 21.
  for (int t : {0, 22, 30, 31, -1}) EXPECT_EQ(locator.Locate(kMeanRt, t).line, 0) << t;
}

}  // namespace
}  // namespace velkor::review
