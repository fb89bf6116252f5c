#include "examiner/session/session_loop.hpp"

#include <cmath>

#include "examiner/startup/configuration.hpp"
#include "examiner/examination/screens.hpp"
#include "examiner/examination/session_end.hpp"
#include "examiner/tasks/choice_task.hpp"
#include "examiner/tasks/practice.hpp"
#include "examiner/session/subject_form.hpp"
#include "examiner/tasks/frames.hpp"
#include "examiner/tasks/picture_loader.hpp"
#include "examiner/tasks/simple_task.hpp"
#include "examiner/tasks/trials.hpp"
#include "platform/key_names.hpp"

namespace velkor::examiner {
namespace {

constexpr double kOneTick = 1.0;

// Waits for one key after the battery's key prompt (the demonstration
// answers by itself).
void WaitForKey(ExaminerState& state) {
  state.pc.Keys().Flush();
  WaitForPromptKey(state);
}

// The examiner's introduction on the 80-column screen, with `notice` on
// the last row when there is one.
void ShowIntroduction(ExaminerState& state, const std::string& notice) {
  TextScreen& text = state.pc.Text();
  SetExaminerScreen(state);
  text.Locate(1, 1);
  TextFieldReader intro(files::ReadBytesOrFail(NameToOpen(state.Head.IntroTextFile)),
                        state.Head.IntroTextFile);
  while (!intro.AtEnd()) text.PrintLine(intro.ReadLine());
  text.NewLine();
  text.NewLine();
  text.Print("  " + state.BatteryText(9));
  if (!notice.empty()) {
    // The cursor position is kept so that after the notice the cursor stands behind the key prompt
    // again.
    int row = text.CursorRow(), column = text.CursorColumn();
    text.Locate(25, 1);
    // 79 characters leave the last column of the bottom row unwritten, so the notice cannot run
    // over the end of the screen.
    text.Print(notice.substr(0, 79));
    text.Locate(row, column);
  }
  WaitForKey(state);
}

void ShowPause(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  // The rows still hold the last task's end texts: each pause text is
  // followed by blanks to the right edge, so no longer text shows behind it.
  for (int row : {22, 23}) {
    const std::string& line = state.BatteryText(row == 22 ? 10 : 11);
    const size_t columns = static_cast<size_t>(text.Columns());
    text.Locate(row, 1);
    text.Print(line.size() < columns ? line + std::string(columns - line.size() - 1, ' ') : line);
  }
  state.pc.Sound().Tone(1000, kOneTick);
  // The examiner's two keys, Esc and then Tab; others are dropped.
  for (const std::string* wanted : {&keys::kEsc, &keys::kTab}) WaitForExaminerKey(state, *wanted);
}

ResultsHeadFigures HeadFigures(ExaminerState& state) {
  ResultsHeadFigures f;
  f.SiteName = state.Config.SiteName;
  f.SiteNumber = state.Config.SiteNumber;
  f.DelayRes = state.Clock.DelayRes;
  f.DelayErr = state.Clock.DelayErr;
  f.KeyRes = state.Clock.KeyRes;
  f.LogoTime1 = state.LogoTimes[1];
  f.LogoTime5 = state.LogoTimes[5];
  f.Date = TodayText(state.pc);
  // The time is read once, so hours, minutes and seconds belong to the same instant: 3725.9 gives
  // 01:02:05. The % 24 turns a full 86400 into 00.
  double now = state.pc.Time().TimeOfDay();
  auto seconds = static_cast<int>(now);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  f.Time = time;
  f.ControlFileName = state.Switches.ControlFileName;
  return f;
}

// The end-of-task screen after a recorded task: feedback or the end line,
// the tune after a choice task, and the key prompt.
void EndOfTaskScreen(ExaminerState& state, SessionState& session, const TaskSummary& summary,
                     bool choice_task) {
  TextScreen& text = state.pc.Text();
  if (state.Switches.FeedbackOn) {
    text.Locate(19, 1);
    text.PrintLine(session.Feedback[FeedbackChoice(session.Norms, state.Task, summary, choice_task)]);
  } else {
    text.Locate(22, 1);
    text.PrintLine(state.BatteryText(18));
  }
  if (choice_task && state.Switches.MusicOn) {
    // Cycles through battery texts 1 to 5: counter 0 plays text 1, 4 plays text 5, and 5 starts
    // again at 1. The counter moves only when a tune is played.
    state.pc.Sound().Play(state.BatteryText(session.TuneCounter % 5 + 1));
    ++session.TuneCounter;
  }
  text.Locate(23, 1);
  text.Print(state.BatteryText(9));
  WaitForPromptKey(state);
}

// Packs the practice count and the stop mark into one number: 3 attempts give 3, or 13 when the
// task was stopped. The count is cleared so that the next recorded task starts from 0.
int16_t TakePracticeField(ExaminerState& state, SessionState& session) {
  auto field = static_cast<int16_t>(session.PracticeAttempts + (state.Engine.StopTask ? 10 : 0));
  session.PracticeAttempts = 0;
  return field;
}

// After a runner: back to the text task screen with its plain frame.
void BackToTextScreen(ExaminerState& state) {
  if (!state.VgaPresent) return;
  SetTextTaskScreen(state);
  DrawPlainTextFrame(state);
}

// One task record, run (and repeated while its practice is not accepted),
// then recorded unless it was a practice.
void RunTaskRecord(ExaminerState& state, SessionState& session, const RecordLine& line) {
  const bool simple = line.Kind == "BASIC";
  const bool interference = line.Kind == "SPECI";
  if (interference) state.Random.ReseedRandom(1);
  state.Task = TaskSpec{};
  state.Task.Practice = session.Practice;
  ReadTaskRecord(*state.ControlFile, line, state.Task, session.Feedback);
  LoadPrimaryPictures(state, state.Task.StimulusFile);
  if (interference) LoadInterferencePictures(state, state.Task.InterferenceFile);
  for (int attempt = 1;; ++attempt) {
    if (state.Journal) state.Journal->SetPracticeAttempt(attempt);
    if (simple) {
      RunSimpleTask(state);
    } else if (interference) {
      RunInterferenceTask(state, session.CarriedExposure);
    } else {
      RunChoiceTask(state, session.CarriedExposure);
    }
    BackToTextScreen(state);
    if (state.Task.Practice) {
      bool again = simple ? JudgeSimplePractice(state, session.PracticeAttempts)
                          : JudgeChoicePractice(state, session.PracticeAttempts);
      state.Engine.StopTask = false;
      if (again) continue;
      return;
    }
    session.CarriedExposure = state.Engine.CarriedExposure;
    int16_t practice_field = TakePracticeField(state, session);
    state.Engine.StopTask = false;
    TaskSummary summary =
        simple ? state.Results->WriteSimpleBlock(state.Task, state.Tally, practice_field)
               : state.Results->WriteChoiceBlock(state.Task, state.Tally, practice_field);
    EndOfTaskScreen(state, session, summary, !simple);
    return;
  }
}

[[noreturn]] void UnknownRecord(ExaminerState& state, const RecordLine& line) {
  TextScreen& text = state.pc.Text();
  text.PrintLine("ERROR IN CONTROL FILE--TASK NOT PROPERLY SPECIFIED");
  text.PrintLine(state.BatteryText(12));
  ReadExaminerKey(state);
  FatalExit(state, ExitKind::kError,
            "Error in control file: " + state.ControlFile->FileName() + " line " +
                std::to_string(line.LineNumber) + ": expected PAUSE, PRACT, BASIC, COMPL or SPECI, found \"" +
                line.Text + "\"");
}

}  // namespace

std::optional<SessionNorms> LoadSessionNorms(const std::string& norms_file,
                                             const std::string& age_text,
                                             const std::string& education_text) {
  if (!files::Exists(norms_file)) return std::nullopt;
  NormsFile file = NormsFile::Open(norms_file);
  SessionNorms norms;
  norms.TaskCount = file.TaskCount();
  int age_band = AgeBand(NumberFromText(age_text));
  // Education is rounded to a whole number before its band is looked up; age is passed on as it
  // is.
  int education_band = EducationBand(std::nearbyint(NumberFromText(education_text)));
  // One extra row lets the task number serve directly as the index.
  norms.Values.resize(norms.TaskCount + 1);
  for (int t = 1; t <= norms.TaskCount; ++t)
    for (int m = 1; m <= 5; ++m) {
      NormEntry entry = file.Entry(t, m, age_band, education_band);
      norms.Values[t][m] = {entry.mean, entry.sd};
    }
  return norms;
}

// Turns the results into distances from the norm in SDs, with positive meaning better. A value
// without a usable norm stays 0, so an unknown task number or a session without norms gives
// message 1.
int FeedbackChoice(const SessionNorms& norms, const TaskSpec& task, const TaskSummary& summary,
                   bool choice_task) {
  double z2 = 0, z5 = 0;
  const int t = task.TaskNumber;
  if (t >= 1 && t <= norms.TaskCount) {
    auto [mean2, sd2] = norms.Values[t][2];
    auto [mean5, sd5] = norms.Values[t][5];
    // With fewer than 5 times there is no trimmed mean to judge: the
    // subject hears the average message, never praise for a skipped run.
    if (sd2 > 0 && summary.Count >= 5) z2 = -(summary.FeedbackTrimmedMean - mean2) / sd2;
    // APrime keeps its sign, as higher is better: with mean 0.9 and SD 0.1, a result of 0.6 gives
    // about -3.
    if (choice_task && sd5 > 0) z5 = (summary.APrime - mean5) / sd5;
    // Fixing z2 at 2 takes speed out of the verdict for task 11, so z5 alone decides.
    if (choice_task && t == 11) z2 = 2;
  }
  // The limits are uneven: exactly -2 is already poor, while exactly 1 is still average.
  if (!choice_task) return z2 <= -2 ? 0 : z2 > 1 ? 2 : 1;
  // One poor measure is enough for the poor message, but the good one needs both: z2 = 3 with z5 =
  // 0 gives 1.
  if (z2 <= -2 || z5 <= -2) return 0;
  return z2 > 1 && z5 > 1 ? 2 : 1;
}

int RunSession(ExaminerState& state) {
  SessionState session;
  state.Clock.LastKey = "  ";
  state.Switches.MusicOn = state.Switches.MusicDefault;
  SubjectInfo subject = RunSubjectForm(state);
  // A missing norms file is never created: the session gives no feedback,
  // and the examiner reads so under the introduction.
  std::optional<SessionNorms> norms = LoadSessionNorms(NameToOpen(state.Config.NormsFileName),
                                                       subject.Age, subject.Education);
  ShowIntroduction(state, norms ? std::string()
                                : "Norms file " + NameToOpen(state.Config.NormsFileName) +
                                      " not found: no feedback in this session.");
  if (norms) session.Norms = std::move(*norms);
  for (;;) {
    SetTaskScreen(state);
    state.SessionStartTime = state.Clock.TimeOfDay();
    if (!state.VgaPresent) state.pc.Gfx().SetBackground(state.BackgroundColour);
    try {
      StartExaminationFiles(state, subject, HeadFigures(state));
      break;
    } catch (const ExaminationExists&) {
      // Another station took the visit since the form: the next free one
      // is offered, as the form does.
      RetakeVisit(state, subject);
    }
  }

  TextFieldReader& file = *state.ControlFile;
  try {
    WriteHandOffFile(state, subject.Age, subject.Education,
                     ResultsFile::BaseName(subject) + ".dat");
    while (!file.AtEnd()) {
      session.Practice = false;
      for (;;) {
        RecordLine line = ReadRecordLine(file);
        if (line.Kind == "PAUSE") {
          ShowPause(state);
          // The end of the file after a pause is the end of the battery.
          if (file.AtEnd()) break;
          continue;
        }
        if (line.Kind == "PRACT") {
          session.Practice = true;
          if (file.AtEnd())
            throw ControlFileError(file, line.LineNumber + 1, "a task record after PRACT");
          continue;
        }
        if (line.Kind != "BASIC" && line.Kind != "COMPL" && line.Kind != "SPECI")
          UnknownRecord(state, line);
        RunTaskRecord(state, session, line);
        break;
      }
    }
  } catch (const SessionAborted&) {
    // Esc then Backspace in a task: the results so far stay, the end screen
    // says the session was stopped.
    state.Engine.StopTask = true;
  } catch (const FatalError& error) {
    EndSessionAs(state, SessionEnd::kError, error.what());
    throw;
  }
  EndBattery(state);
}

}  // namespace velkor::examiner
