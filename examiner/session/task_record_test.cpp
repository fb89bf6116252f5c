/*
 * Feeds control-file records held in strings to the record reader and checks the task description
 * and feedback texts it fills in. ReadRecordLine takes the first line, and ReadTaskRecord goes on
 * from there on the same reader, so where the reader stands afterwards is checked too. A record
 * has no field names: one line too many or too few shifts all that follows. Faulty records must
 * end in a FatalError that names the line.
 */
#include "examiner/session/task_record.hpp"

#include <gtest/gtest.h>

namespace velkor::examiner {
namespace {

// Six instruction lines, then three feedback lines; in the records below they follow the line
// whose text is not used.
const char kInstructions[] =
    "Instruction one\r\nInstruction two\r\nthree\r\nfour\r\nfive\r\nsix\r\n"
    "Poor result.\r\nAverage result.\r\nGood result.\r\n";

TEST(TaskRecord, ReadsASimpleRecordWithItsFirstBlock) {
  std::string text = std::string("basic task 10\r\nfixed\r\n20\r\nunused line\r\n") + kInstructions +
                     "-1, 1000, 3000\r\nBLOCKS=2\r\ndigits.rtn\r\n1 2 3\r\n4 0\r\nNEXT.RTN\r\n";
  TextFieldReader file(text, "CONTROL.RT");
  RecordLine line = ReadRecordLine(file);
  EXPECT_EQ(line.Kind, "BASIC");
  EXPECT_EQ(line.TaskNumber, 10);
  TaskSpec task;
  std::array<std::string, 3> feedback;
  ReadTaskRecord(file, line, task, feedback);
  EXPECT_EQ(task.StopRule, "FIXED");
  EXPECT_EQ(task.TrialCount, 20);
  EXPECT_EQ(task.Instructions[0], "Instruction one");
  EXPECT_EQ(task.Instructions[5], "six");
  EXPECT_EQ(feedback[2], "Good result.");
  EXPECT_EQ(task.RandomIsi, -1);
  EXPECT_EQ(task.IsiMin, 1000);
  EXPECT_EQ(task.IsiMax, 3000);
  EXPECT_EQ(task.BlockCount, 2);
  EXPECT_EQ(task.StimulusFile, "DIGITS.RTN");
  // Codes are stored from index 1 and run on over line ends: "1 2 3" and "4 0" give codes at 1 to
  // 4, and the closing 0 is stored at 5.
  EXPECT_EQ(task.Sequence[1], 1);
  EXPECT_EQ(task.Sequence[4], 4);
  EXPECT_EQ(task.Sequence[5], 0);
  // The next block stays for the runner.
  EXPECT_EQ(ReadFileNameField(file), "NEXT.RTN");
}

TEST(TaskRecord, StopRulesDecideWhatFollows) {
  struct Case {
    const char* stop_line;
    const char* numbers;
    const char* rule;
    int16_t trials;
  };
  const Case cases[] = {
      {"CRITERION", "3 4\r\n", "CRITERION", 0},  // two numbers, read and not used
      {"criterion", "3,4\r\n", "CRITERION", 0},
      {"FIXED", "12\r\n", "FIXED", 12},
      {"ENDLESS", "", "ENDLESS", 0},  // another word: nothing follows
  };
  for (const auto& c : cases) {
    std::string text = std::string("BASIC 01\r\n") + c.stop_line + "\r\n" + c.numbers + "x\r\n" +
                       kInstructions + "0 500 500\r\nBLOCKS=1\r\nA.RTN\r\n1 0\r\n";
    TextFieldReader file(text, "CONTROL.RT");
    TaskSpec task;
    std::array<std::string, 3> feedback;
    ReadTaskRecord(file, ReadRecordLine(file), task, feedback);
    EXPECT_EQ(task.StopRule, c.rule) << c.stop_line;
    EXPECT_EQ(task.TrialCount, c.trials) << c.stop_line;
    // Shows that the stop rule took exactly its own numbers. Were "3 4" left unread, it would pass
    // for the unused line and "x" would become the first instruction.
    EXPECT_EQ(task.Instructions[0], "Instruction one") << c.stop_line;
    EXPECT_TRUE(file.AtEnd()) << c.stop_line;
  }
}

TEST(TaskRecord, ReadsChoiceAndInterferenceRecords) {
  std::string choice = std::string("COMPLEX 04\r\nFIXED\r\n150.5 49.5 -1\r\nx\r\n") + kInstructions +
                       "0 1000 1000\r\nBLOCKS=1\r\nwords.rtn\r\n-1 2 -3 0\r\n";
  TextFieldReader file(choice, "CONTROL.RT");
  RecordLine line = ReadRecordLine(file);
  EXPECT_EQ(line.Kind, "COMPL");
  EXPECT_EQ(line.TaskNumber, 4);
  TaskSpec task;
  std::array<std::string, 3> feedback;
  ReadTaskRecord(file, line, task, feedback);
  EXPECT_DOUBLE_EQ(task.ExposureBase, 150.5);
  EXPECT_DOUBLE_EQ(task.ExposureExtra, 49.5);
  EXPECT_EQ(task.UseCarried, -1);
  // The minus sign must survive reading, since it marks a target.
  EXPECT_EQ(task.Sequence[3], -3);
  EXPECT_EQ(task.Interference, InterferenceMode::None);

  for (const char* mode : {"random", "NONRANDOM"}) {
    // Beyond a COMPL record this has a line with the lead and a second number, and after the first
    // block the interference file, its codes and the mode word. Only NONRANDOM is followed by
    // place codes, here "1 9 0"; AtEnd catches a reader that takes them for the wrong mode.
    std::string text = std::string("SPECI 12\r\nFIXED\r\n200 0 0\r\n100 0\r\nx\r\n") + kInstructions +
                       "0 1000 1000\r\nBLOCKS=1\r\nforms.rtn\r\n-1 2 0\r\nnoise.rtn\r\n3 4 0\r\n" +
                       mode + "\r\n" + (std::string(mode) == "random" ? "" : "1 9 0\r\n");
    TextFieldReader speci(text, "CONTROL.RT");
    TaskSpec s;
    ReadTaskRecord(speci, ReadRecordLine(speci), s, feedback);
    EXPECT_EQ(s.TaskNumber, 12);
    EXPECT_EQ(s.InterferenceLead, 100);
    EXPECT_EQ(s.InterferenceFile, "NOISE.RTN");
    EXPECT_EQ(s.InterferenceSequence[2], 4);
    EXPECT_TRUE(speci.AtEnd()) << mode;
    if (std::string(mode) == "random") {
      EXPECT_EQ(s.Interference, InterferenceMode::Random);
    } else {
      EXPECT_EQ(s.Interference, InterferenceMode::NonRandom);
      EXPECT_EQ(s.PositionSequence[2], 9);
    }
  }
}

TEST(TaskRecord, AuthorsMistakesNameTheFileTheLineAndWhatWasExpected) {
  std::string long_sequence;
  // 200 codes before the 0, one more than the 199 a sequence may hold.
  for (int i = 0; i < 200; ++i) long_sequence += "1 ";
  long_sequence += "0\r\n";
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"BASIC\r\nFIXED\r\n", "CONTROL.RT line 1: expected a task number at the end of the record line \"BASIC\""},
      {"BASIC 01\r\nFIXED\r\n", "CONTROL.RT line 3: expected the number of trials after FIXED (the file ends inside the record of line 1)"},
      {std::string("BASIC 01\r\nFIXED\r\n5\r\nx\r\n") + kInstructions + "0 1 1\r\nBLOCKS=1\r\nA.RTN\r\n1 2",
       "CONTROL.RT line 18: expected the rest of the stimulus sequence begun on line 17, ended by a 0"},
      {std::string("BASIC 01\r\nFIXED\r\n5\r\nx\r\n") + kInstructions + "0 1 1\r\nBLOCKS=1\r\nA.RTN\r\n" + long_sequence,
       "CONTROL.RT line 17: expected the end of the stimulus sequence (a 0) within 199 codes"},
      // Found by fuzzing: a count beyond 16 bits had no defined conversion.
      {std::string("BASIC 01\r\nFIXED\r\n5\r\nx\r\n") + kInstructions + "0 1 1\r\nBLOCKS=4407370\r\nA.RTN\r\n1 0\r\n",
       "CONTROL.RT line 15: expected a number of blocks up to 32767 after BLOCKS="},
      {std::string("BASIC 01\r\nFIXED\r\n5\r\nx\r\n") + kInstructions + "0 1 1\r\nBLOCKS=-1E30\r\nA.RTN\r\n1 0\r\n",
       "CONTROL.RT line 15: expected a number of blocks up to 32767 after BLOCKS="},
  };
  for (const auto& c : cases) {
    TextFieldReader file(c.text, "CONTROL.RT");
    TaskSpec task;
    std::array<std::string, 3> feedback;
    try {
      // Both reads stand inside the try, as a bad record line may be refused before the rest of
      // the record is read.
      ReadTaskRecord(file, ReadRecordLine(file), task, feedback);
      ADD_FAILURE() << c.message;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Error(), "Error in control file");
      // Looks for the message inside the subject, so other text around it does not fail the test.
      EXPECT_NE(e.Subject().find(c.message), std::string::npos) << e.Subject();
    }
  }
}

}  // namespace
}  // namespace velkor::examiner
