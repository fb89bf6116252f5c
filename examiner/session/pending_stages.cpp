// Stages of the examiner that are not built yet. Each is replaced whole by
// its own code when that lands.
#include <cstdio>

#include "examiner/session/configuration.hpp"
#include "examiner/session/results_file.hpp"
#include "examiner/session/session_end.hpp"
#include "examiner/session/start_up.hpp"
#include "examiner/session/subject_form.hpp"

namespace velkor::examiner {

// TEMPORARY, until the session loop lands: the subject form, the results
// file with its head, the HandOffFile, then the end of the battery, so that
// a session can be run from the form to the hand-over. The session loop
// replaces this function whole.
int RunSession(ExaminerState& state) {
  const SubjectInfo subject = RunSubjectForm(state);
  state.SessionStartTime = state.Clock.TimeOfDay();

  ResultsHeadFigures figures;
  figures.SiteName = state.Config.SiteName;
  figures.SiteNumber = state.Config.SiteNumber;
  figures.DelayRes = state.Clock.DelayRes;
  figures.DelayErr = state.Clock.DelayErr;
  figures.KeyRes = state.Clock.KeyRes;
  figures.LogoTime1 = state.LogoTimes[1];
  figures.LogoTime5 = state.LogoTimes[5];
  figures.Date = TodayText(state.pc);
  const auto seconds = static_cast<long>(state.pc.Time().TimeOfDay());
  char time[16];
  std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  figures.Time = time;
  figures.ControlFileName = state.Switches.ControlFileName;

  state.Results = ResultsFile::Create(state.Head.DataDirectory, subject);
  state.Results->WriteHead(subject, figures);
  WriteHandOffFile(state, subject.Age, subject.Education, ResultsFile::BaseName(subject) + ".dat");
  EndBattery(state);
}

}  // namespace velkor::examiner
