/*
 * Feeds hand-written control-file text through ReadRecordLine and ReadTaskRecord and checks the
 * TaskSpec that comes out, or the message of the FatalError. The texts are put together from
 * shared pieces, so a piece that gains or loses a line moves the line numbers expected in the
 * messages. Several tests also check where the reader stands afterwards, because the runner goes
 * on reading from that place. RecordProblem turns a refusal into a string, so that tables of taken
 * and refused records can be checked in one loop.
 */
#include "examiner/tasks/task_record.hpp"

#include <gtest/gtest.h>

namespace velkor::examiner {
namespace {

const char kInstructions[] =
    "Instruction one\r\nInstruction two\r\nthree\r\nfour\r\nfive\r\nsix\r\n"
    "Poor result.\r\nAverage result.\r\nGood result.\r\n";

TEST(TaskRecord, ReadsASimpleRecordWithItsFirstBlock) {
  // Mixes what an author may write: lower-case words, commas between numbers, and a sequence
  // running over two lines. Only the 0 ends the sequence, not the line break after 3.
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
    // The "x" is the one line that is read and dropped before the instructions. If a stop rule
    // took a number too many or too few, the lines would shift and Instructions[0] would no longer
    // be "Instruction one".
    std::string text = std::string("BASIC 01\r\n") + c.stop_line + "\r\n" + c.numbers + "x\r\n" +
                       kInstructions + "0 500 500\r\nBLOCKS=1\r\nA.RTN\r\n1 0\r\n";
    TextFieldReader file(text, "CONTROL.RT");
    TaskSpec task;
    std::array<std::string, 3> feedback;
    ReadTaskRecord(file, ReadRecordLine(file), task, feedback);
    EXPECT_EQ(task.StopRule, c.rule) << c.stop_line;
    EXPECT_EQ(task.TrialCount, c.trials) << c.stop_line;
    EXPECT_EQ(task.Instructions[0], "Instruction one") << c.stop_line;
    EXPECT_TRUE(file.AtEnd()) << c.stop_line;
  }
}

TEST(TaskRecord, ReadsChoiceAndInterferenceRecords) {
  // In a choice record no trial count follows FIXED: the next line already holds the two exposure
  // times, which may have fractions, and the carried-exposure flag.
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
  EXPECT_EQ(task.Sequence[3], -3);
  EXPECT_EQ(task.Interference, InterferenceMode::None);

  for (const char* mode : {"random", "NONRANDOM"}) {
    // With RANDOM the record ends at the mode word. Any other word brings a position sequence
    // after it, so the text adds "1 9 0" only then. The second number on the "100 0" line is read
    // and dropped.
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
  // One code too many: 199 codes fill entries 1-199 and entry 200 is kept for the closing 0, so
  // the 200th code is refused before the 0 is reached.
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
      // ReadRecordLine is an argument here, so it has taken the record line before the body of
      // ReadTaskRecord reads its first field from the same reader.
      ReadTaskRecord(file, ReadRecordLine(file), task, feedback);
      // Reached only when the record was taken. Without it a mistake that is no longer refused
      // would pass unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Error(), "Error in control file");
      // Looks for a part of the subject, since some cases give only its beginning: the message on
      // the long sequence goes on after "199 codes".
      EXPECT_NE(e.Subject().find(c.message), std::string::npos) << e.Subject();
    }
  }
}

// Reads one record; the control-file message, or "" when it was taken.
std::string RecordProblem(const std::string& text, bool practice = false) {
  TextFieldReader file(text, "CONTROL.RT");
  TaskSpec task;
  // Must be set before the read: ReadTaskRecord looks at it to decide whether the answer window is
  // limited.
  task.Practice = practice;
  std::array<std::string, 3> feedback;
  try {
    ReadTaskRecord(file, ReadRecordLine(file), task, feedback);
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "Error in control file");
    return e.Subject();
  }
  return "";
}

// A choice record: `timing` is the exposure line (and for SPECI the lead
// line), `isi` the interval line, `blocks` what follows the blocks field.
std::string ChoiceRecord(const std::string& record_line, const std::string& timing,
                         const std::string& isi, const std::string& blocks) {
  return record_line + "\r\nFIXED\r\n" + timing + "\r\nx\r\n" + kInstructions + isi + "\r\n" + blocks;
}

TEST(TaskRecord, TaskNumbersMustBeScoredAsTheirKind) {
  const std::string simple_rest = std::string("\r\nFIXED\r\n5\r\nx\r\n") + kInstructions +
                                  "0 1 1\r\nBLOCKS=1\r\nA.RTN\r\n1 0\r\n";
  const std::string choice_rest = std::string("\r\nFIXED\r\n300 0 0\r\nx\r\n") + kInstructions +
                                  "0 1 1\r\nBLOCKS=1\r\nA.RTN\r\n-1 2 0\r\n";
  const std::string interference_rest = std::string("\r\nFIXED\r\n300 0 0\r\n100 0\r\nx\r\n") +
                                        kInstructions +
                                        "0 1 1\r\nBLOCKS=1\r\nA.RTN\r\n-1 2 0\r\nB.RTN\r\n1 1 0\r\nRANDOM\r\n";
  // Only the last two characters count. "BASIC 1.5" is judged by ".5", which is no whole number,
  // and "complete 3" by " 3", which is 3. "X8" holds a digit, so it passes the check for a missing
  // number and is refused by the check of the kind's numbers instead.
  const struct {
    const char* line;
    bool taken;
  } cases[] = {
      // 0 marks the header rows of the results file; none of these is a number.
      {"BASIC X8", false}, {"BASIC 00", false}, {"BASIC -1", false}, {"BASIC 1.5", false},
      // The reports' simple tasks, their choice tasks, and the battery's own.
      {"BASIC 01", true}, {"BASIC 21", true}, {"basic task 15", true}, {"BASIC 03", false},
      {"BASIC 07", false}, {"BASIC 22", true}, {"BASIC 99", true},
      {"COMPL 03", true}, {"complete 3", true}, {"COMPL 17", true}, {"COMPL 06", false},
      {"COMPL 18", false}, {"COMPL 00", false}, {"COMPL 45", true},
      {"SPECI 07", true}, {"SPECI 12", true}, {"SPECI 10", false}, {"SPECI 30", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string kind = std::string(c.line).substr(0, 5);
    // Each kind reads different fields after its stop rule, so the rest must match the kind, or a
    // record with a good number would be refused for another reason. "complete 3" falls through to
    // the choice fields.
    const std::string& rest = kind == "BASIC" || kind == "basic" ? simple_rest
                              : kind == "SPECI"                  ? interference_rest
                                                                 : choice_rest;
    const std::string problem = RecordProblem(c.line + rest);
    if (c.taken) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find("CONTROL.RT line 1: expected a task number of "), std::string::npos) << problem;
      EXPECT_NE(problem.find(std::string("\"") + c.line + "\""), std::string::npos) << problem;
    }
  }
  // The whole list is compared here: pairs such as 1, 2 stay apart, and three or more in a row are
  // joined.
  EXPECT_NE(RecordProblem("BASIC 03" + simple_rest)
                .find("a task number of 1, 2, 6, 10, 15, 18-21 or 22-99 for a BASIC record"),
            std::string::npos);
  EXPECT_NE(RecordProblem("COMPL 06" + choice_rest)
                .find("a task number of 3-5, 7-9, 11-14, 16, 17 or 22-99 for a COMPL record"),
            std::string::npos);
}

TEST(TaskRecord, AnAnswerWindowTheResultsFileCannotHoldIsRefused) {
  const std::string one_block = "BLOCKS=1\r\nA.RTN\r\n-1 2 0\r\n";
  const std::string noise = "B.RTN\r\n1 1 0\r\nRANDOM\r\n";
  // The limit itself is refused: 400 + 9597 = 9997 is taken, 400 + 9598 = 9998 is not. The
  // interval lines start with the random flag, where -1 means that the longer bound counts and 0
  // that the first one does.
  const struct {
    const char* what;
    std::string record;
    bool practice;
    const char* window;  // in the message; nullptr when the record is taken
  } cases[] = {
      {"just below", ChoiceRecord("COMPL 03", "400 0 0", "-1 1000 9597", one_block), false, nullptr},
      {"at the limit", ChoiceRecord("COMPL 03", "400 0 0", "-1 1000 9598", one_block), false,
       "exposure 400 + interval 9598 = 9998 ms"},
      {"both exposure parts count", ChoiceRecord("COMPL 03", "300.5 99.5 0", "0 9600 9600", one_block),
       false, "exposure 400 + interval 9600 = 10000 ms"},
      // A fixed interval is IsiMin: IsiMax is never waited.
      {"a fixed interval", ChoiceRecord("COMPL 03", "400 0 0", "0 9000 20000", one_block), false, nullptr},
      {"bounds the wrong way round", ChoiceRecord("COMPL 03", "400 0 0", "-1 9700 1000", one_block), false,
       "interval 9700"},
      // A task that takes the carried exposure may get 400 ms from a task
      // ended early, whatever its own first part says.
      {"the carried exposure", ChoiceRecord("COMPL 03", "0 100 -1", "-1 1000 9500", one_block), false,
       "exposure 500 + interval 9500 = 10000 ms"},
      {"interference stays 1.5 times its lead",
       ChoiceRecord("SPECI 07", "400 0 0\r\n100 0", "-1 1000 9450", one_block + noise), false,
       "exposure 400 + interference 150 + interval 9450 = 10000 ms"},
      {"a practice is never recorded", ChoiceRecord("COMPL 03", "400 0 0", "-1 1000 9800", one_block), true,
       nullptr},
      // The simple task's window is fixed at 6000 ms.
      {"a simple task", std::string("BASIC 01\r\nFIXED\r\n5\r\nx\r\n") + kInstructions +
                            "-1 1000 30000\r\nBLOCKS=1\r\nA.RTN\r\n1 0\r\n",
       false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string problem = RecordProblem(c.record, c.practice);
    if (c.window == nullptr) {
      EXPECT_EQ(problem, "");
      continue;
    }
    EXPECT_NE(problem.find("CONTROL.RT line 1: expected a task whose longest answer window stays below 9998 ms"),
              std::string::npos)
        << problem;
    EXPECT_NE(problem.find(c.window), std::string::npos) << problem;
  }
}

TEST(TaskRecord, AChoiceTasksBlocksTogetherMustFitTheArrays) {
  auto codes = [](int count) {
    std::string text;
    // Every fourth code is -1 and the others are 2. A line ends after each 25 codes, so the line
    // of a given code can be worked out: 150 codes fill six lines and their 0 stands on a seventh.
    for (int k = 1; k <= count; ++k) text += (k % 4 ? "2" : "-1") + std::string(k % 25 ? " " : "\r\n");
    return text + "0\r\n";
  };
  // The record takes lines 1-15; block 1's codes start on line 17.
  auto record = [&](int first, int second, const std::string& after) {
    return ChoiceRecord("COMPL 04", "300 0 0", "0 1000 1000",
                        "BLOCKS=2\r\nA.RTN\r\n" + codes(first) + "b.rtn\r\n" + codes(second) + after);
  };
  // The limit holds for both blocks together, because block 2's codes start on the entry of block
  // 1's closing 0. With 150 + 49 codes, block 2 fills entries 151-199 and its 0 takes entry 200,
  // the last. The case cut short loses its final three characters, the closing 0 and its line end.
  const struct {
    const char* what;
    std::string text;
    const char* problem;  // nullptr: taken
  } cases[] = {
      {"199 in all", record(150, 49, "PAUSE\r\n"), nullptr},
      // 150 + 100: the 50th code of block 2 is the 200th. Block 1 ends on
      // line 23; block 2's codes start on line 25, 25 to a line.
      {"200 in all", record(150, 100, "PAUSE\r\n"),
       "CONTROL.RT line 26: expected the end of the stimulus sequence of block 2 (a 0) within 199 codes"},
      {"block 2 missing", ChoiceRecord("COMPL 04", "300 0 0", "0 1000 1000", "BLOCKS=2\r\nA.RTN\r\n-1 2 0\r\n"),
       "expected the picture file of block 2 (the file ends inside the record of line 1)"},
      {"block 2 cut short", record(10, 10, "").substr(0, record(10, 10, "").size() - 3),
       "expected the rest of the stimulus sequence of block 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A choice task's later blocks are read ahead within ReadTaskRecord, so mistakes in block 2
    // show up here without a runner.
    const std::string problem = RecordProblem(c.text);
    if (c.problem == nullptr)
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
  // Reading ahead leaves the later blocks to the runner.
  TextFieldReader file(record(150, 49, "PAUSE\r\n"), "CONTROL.RT");
  TaskSpec task;
  std::array<std::string, 3> feedback;
  ReadTaskRecord(file, ReadRecordLine(file), task, feedback);
  // The reading ahead works on a copy of the reader, so this one still stands before block 2's
  // file name.
  EXPECT_EQ(ReadFileNameField(file), "B.RTN");
  // Block 1's 150 codes fill entries 1-150 and its 0 is entry 151. Reading ahead writes block 2's
  // first code, a 2, to that entry in a copy of the codes. A 0 here shows that the task's own
  // sequence still ends with block 1.
  EXPECT_EQ(task.Sequence[151], 0);
}

}  // namespace
}  // namespace velkor::examiner
