// The trial journal seen from outside: whole sessions answered by the
// simulated subject, read back with Python's csv module and checked
// against the results file written beside it; sessions that end early.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {
namespace fs = std::filesystem;

const char kSubject[] = "rt=400,sd=0,hit=1,fa=0,seed=1";
const char kJournal[] = "data/42-1.trials.csv";
const char kResults[] = "data/42-1.DAT";
const char kSessionFile[] = "data/42-1.session.json";
const std::vector<std::string> kColumns = {
    "task",         "kind",     "practice",     "block",       "trial",
    "stimulus",     "target",   "interference", "place",       "interval_ms",
    "key",          "rt_ms",    "rt_monotonic_ms", "class",    "id",
    "visit",        "started",  "control_file", "practice_attempt", "picture_file",
    "picture",      "onset_ms", "anticipation", "clocks_apart"};

// The subject form for ID 42 visit 1 and the introduction. Prompts and
// start keys are read keys: the clock steps of a trial never take them.
const char kForm[] =
    "read text 42\nread key Enter\nread text 42\nread key Enter\n"
    "read key Ctrl-End\nread text 1\nread key Enter\nread key Esc\nread key Space\n";
// The two start keys of an instruction screen.
const char kStart[] = "read key Space\nread key Space\n";
// The key after a recorded task's end screen.
const char kTaskEnd[] = "read key Space\n";

// The key after the judging of a practice run.
const char kPracticeEnd[] = "read key Space\n";

// The key between the blocks of a choice task.
const char kNextBlock[] = "read key Space\n";

// The fixture's battery: a simple practice of 3 trials, simple tasks 1 (5
// trials) and 2 (4 trials), choice task 3 (two blocks, 11 trials) and
// interference task 4 (7 trials). With hit=1 the practice passes at once.
std::string Tasks(int practice_runs) {
  std::string keys;
  for (int n = 0; n < practice_runs; ++n) keys += std::string(kStart) + kPracticeEnd;
  keys += std::string(kStart) + kTaskEnd + kStart + kTaskEnd;
  keys += std::string(kStart) + kNextBlock + kTaskEnd + kStart + kTaskEnd;
  return keys + "read key Esc\n";
}
std::string WholeSession(int practice_runs = 1) {
  return std::string("wait 30000\n") + kForm + Tasks(practice_runs);
}

// The files of the fixture folder.
size_t FixtureFileCount() {
  size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(FixturePath("examiner/journal")))
    n += entry.is_regular_file();
  return n;
}

RunOptions Session(const std::string& keys) {
  RunOptions options;
  options.program = "examiner";
  options.fixture = FixturePath("examiner/journal");
  options.keys = keys;
  options.env = {{"windir", ""}, {"VELKOR_EXEC", "print"}, {"VELKOR_SUBJECT", kSubject}};
  return options;
}

using Row = std::map<std::string, std::string>;

// The journal as Python's csv module reads it: every record must have the
// header's columns.
std::vector<Row> ReadJournal(const RunResult& run, const std::string& relative = kJournal) {
  const std::string path = (fs::path(run.dir) / relative).string();
  const std::string command =
      "python3 -c 'import csv,sys\n"
      "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
      "  for r in csv.reader(f, strict=True): print(\"\\x1f\".join(r))' " + path;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "python3 could not be started";
    return {};
  }
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "the csv module refused " << relative;
  std::vector<std::vector<std::string>> records;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t sep; (sep = line.find('\x1f', at)) != std::string::npos; at = sep + 1)
      fields.push_back(line.substr(at, sep - at));
    fields.push_back(line.substr(at));
    records.push_back(fields);
  }
  if (records.empty()) {
    ADD_FAILURE() << "no header line";
    return {};
  }
  EXPECT_EQ(records[0], kColumns);
  std::vector<Row> rows;
  for (size_t r = 1; r < records.size(); ++r) {
    EXPECT_EQ(records[r].size(), kColumns.size()) << "record " << r;
    Row row;
    for (size_t c = 0; c < kColumns.size() && c < records[r].size(); ++c)
      row[kColumns[c]] = records[r][c];
    rows.push_back(row);
  }
  return rows;
}

// The session file as Python's json module reads it: each field's value,
// strings as they are and everything else as JSON text ("null", "true").
Row ReadSessionFile(const RunResult& run, const std::string& relative = kSessionFile) {
  const std::string path = (fs::path(run.dir) / relative).string();
  const std::string command =
      "python3 -c 'import json,sys\n"
      "with open(sys.argv[1], encoding=\"utf-8\") as f: d = json.load(f)\n"
      "for k, v in d.items(): print(k + \"\\x1f\" + (v if isinstance(v, str) else json.dumps(v)))' " +
      path;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "python3 could not be started";
    return {};
  }
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "the json module refused " << relative;
  Row fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t sep = line.find('\x1f');
    if (sep != std::string::npos) fields[line.substr(0, sep)] = line.substr(sep + 1);
  }
  return fields;
}

// The fields after "T <code>" of the results file's line with that code.
std::vector<std::string> ResultsLine(const std::string& results, int code) {
  std::istringstream lines(results);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    for (size_t k = 0; k + 1 < fields.size(); ++k)
      if (fields[k] == "T" && fields[k + 1] == std::to_string(code))
        return {fields.begin() + static_cast<long>(k) + 2, fields.end()};
  }
  return {};
}

std::vector<Row> RecordedRowsOf(const std::vector<Row>& rows, int task) {
  std::vector<Row> out;
  for (const Row& row : rows)
    if (row.at("task") == std::to_string(task) && row.at("practice") == "0") out.push_back(row);
  return out;
}

int Count(const std::vector<Row>& rows, const std::string& trial_class) {
  int n = 0;
  for (const Row& row : rows) n += row.at("class") == trial_class;
  return n;
}

// Every block of the results file against the journal's rows of its task:
// the counts of each kind of trial, and the simple task's times in order.
void ExpectBlocksAgree(const std::string& results, const std::vector<Row>& rows,
                       const std::vector<int>& tasks) {
  for (int task : tasks) {
    SCOPED_TRACE("task " + std::to_string(task));
    const std::vector<std::string> head = ResultsLine(results, 10 * task);
    ASSERT_FALSE(head.empty()) << results;
    const std::vector<Row> mine = RecordedRowsOf(rows, task);
    if (head[0] == "1") {
      const std::vector<std::string> times = ResultsLine(results, 10 * task + 1);
      ASSERT_EQ(std::stoi(head[4]), static_cast<int>(mine.size()));  // accepted
      ASSERT_EQ(times.size(), mine.size() + 1);
      for (size_t k = 0; k < mine.size(); ++k) {
        EXPECT_EQ(mine[k].at("trial"), std::to_string(k + 1));
        EXPECT_EQ(mine[k].at("rt_ms"), times[k + 1]);
      }
    } else {
      const std::vector<std::string> scores = ResultsLine(results, 10 * task + 2);
      ASSERT_EQ(scores.size(), 10u);
      EXPECT_EQ(scores[6], std::to_string(Count(mine, "hit")));
      EXPECT_EQ(scores[7], std::to_string(Count(mine, "miss")));
      EXPECT_EQ(scores[8], std::to_string(Count(mine, "false positive")));
      EXPECT_EQ(scores[9], std::to_string(Count(mine, "correct rejection")));
      EXPECT_EQ(std::stoi(head[2]), static_cast<int>(mine.size()));  // trials run
    }
  }
}

TEST(TrialJournal, OneRowPerTrialAgreeingWithTheResultsFile) {
  // A subject who misses targets and answers distractors, so that every
  // class of trial comes up; its slow practice trial repeats the practice.
  RunOptions options = Session(WholeSession(2));
  options.env["VELKOR_SUBJECT"] = "rt=400,sd=50,hit=0.8,fa=0.3,seed=1";
  RunResult run = RunProgram(options);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = ReadJournal(run);
  ASSERT_EQ(rows.size(), 6u + 5u + 4u + 11u + 7u);
  const std::string results = run.File(kResults);
  ExpectBlocksAgree(results, rows, {1, 2, 3, 4});

  // The practice runs are in the journal only; the first ends too slow.
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(rows[k].at("practice"), "1");
    EXPECT_EQ(rows[k].at("trial"), std::to_string(k % 3 + 1));
  }
  EXPECT_EQ(rows[2].at("class"), "too slow");
  EXPECT_EQ(rows[2].at("key"), "");

  // Every row names its examination, its picture and its onset; the
  // practice rows their attempt.
  const Row session = ReadSessionFile(run);
  const std::map<std::string, std::string> pictures = {
      {"BASIC", "LAMP.RTN"}, {"COMPL", "DIGITS.RTN"}, {"SPECI", "DEGRADED.RTN"}};
  double last_onset = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k + 1));
    const Row& row = rows[k];
    EXPECT_EQ(row.at("id"), "42");
    EXPECT_EQ(row.at("visit"), "1");
    EXPECT_EQ(row.at("started"), session.at("started"));
    EXPECT_EQ(row.at("control_file"), "control.rt");
    EXPECT_EQ(row.at("practice_attempt"), k < 3 ? "1" : k < 6 ? "2" : "");
    EXPECT_EQ(row.at("picture_file"), pictures.at(row.at("kind")));
    EXPECT_EQ(row.at("picture"), std::to_string(std::abs(std::stoi(row.at("stimulus")))));
    const double onset = std::stod(row.at("onset_ms"));
    EXPECT_GT(onset, last_onset);
    last_onset = onset;
    EXPECT_EQ(row.at("anticipation"), row.at("kind") == "BASIC" ? "0" : "");
  }
  // The session of about a minute, timed from its start.
  EXPECT_GT(last_onset, 30'000);
  EXPECT_LT(last_onset, 5 * 60'000);
  // The choice task's second block, and the interference pictures and places.
  const std::vector<Row> choice = RecordedRowsOf(rows, 3);
  EXPECT_EQ(choice[5].at("block"), "1");
  EXPECT_EQ(choice[6].at("block"), "2");
  EXPECT_EQ(choice[6].at("trial"), "7");
  const std::vector<Row> interference = RecordedRowsOf(rows, 4);
  EXPECT_EQ(interference[1].at("interference"), "2");
  EXPECT_EQ(interference[1].at("place"), "8");
  EXPECT_EQ(interference[6].at("place"), "3");
  for (const Row& row : choice) EXPECT_EQ(row.at("target") == "1", row.at("stimulus")[0] == '-');

  // On the virtual clock the step arithmetic and the monotonic clock agree
  // to one clock step (KeyRes or DelayRes), the stored time's rounding, and
  // the calibration's own error, which grows with the time (0.1% allowed).
  // A choice answer after the picture's offset gets the drawing-time
  // estimate where the clock saw the wait for the retrace: up to a frame.
  const double delay_res = std::stod(ResultsLine(results, 0).at(1));
  const double key_res = std::stod(ResultsLine(results, 0).at(3));
  for (const Row& row : rows) {
    if (row.at("rt_monotonic_ms").empty()) continue;
    const double stored = std::stod(row.at("rt_ms"));
    const double monotonic = std::stod(row.at("rt_monotonic_ms"));
    const double exposure = row.at("kind") == "COMPL" ? 300 : 600;
    double bound = (row.at("kind") == "BASIC" ? key_res : delay_res) + 0.5 + monotonic / 1000;
    if (row.at("kind") != "BASIC" && monotonic > exposure) bound += 1000.0 / 70;
    EXPECT_LE(std::abs(stored - monotonic), bound) << row.at("task") << " " << row.at("trial");
  }
  // A machine that keeps the clock's steps flags no trial.
  for (const Row& row : rows)
    EXPECT_EQ(row.at("clocks_apart"), row.at("rt_monotonic_ms").empty() ? "" : "0")
        << row.at("task") << " " << row.at("trial");
  EXPECT_EQ(session.at("trials_clocks_apart"), "0");
}

TEST(TrialJournal, SimpleTrialsOfASteadySubject) {
  RunResult run = RunProgram(Session(WholeSession()));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = ReadJournal(run);
  const std::string results = run.File(kResults);
  const double key_res = std::stod(ResultsLine(results, 0).at(3));
  int simple = 0;
  for (const Row& row : rows) {
    if (row.at("kind") != "BASIC") continue;
    ++simple;
    EXPECT_EQ(row.at("block"), "1");
    EXPECT_EQ(row.at("stimulus"), "1");
    EXPECT_EQ(row.at("target"), "1");
    EXPECT_EQ(row.at("interference"), "");
    EXPECT_EQ(row.at("key"), "Space");
    EXPECT_EQ(row.at("class"), "answered");
    const double interval = std::stod(row.at("interval_ms"));
    EXPECT_TRUE(interval >= 500 && interval <= 1500) << interval;
    const double stored = std::stod(row.at("rt_ms"));
    const double monotonic = std::stod(row.at("rt_monotonic_ms"));
    EXPECT_NEAR(monotonic, 400, key_res);
    EXPECT_LE(std::abs(stored - monotonic), key_res + 0.5) << stored << " " << monotonic;
  }
  EXPECT_EQ(simple, 3 + 5 + 4);
}

TEST(TrialJournal, AnExistingJournalOrSessionFileOfTheIdIsKeptAndItsVisitRefusedOnTheForm) {
  for (const char* kept : {kJournal, kSessionFile}) {
    SCOPED_TRACE(kept);
    RunOptions options = Session(WholeSession());
    options.files = {{kept, "kept\r\n"}};
    RunResult run = RunProgram(options);
    // The visit is taken: the form says so and waits for another.
    EXPECT_EQ(run.status, 3) << run.err;
    bool refused = false;
    for (const auto& screen : run.Screens())
      for (const std::string& line : screen.lines)
        refused |= line == "    Visit Number Already Exists -- Press a key to continue ...";
    EXPECT_TRUE(refused);
    EXPECT_EQ(run.File(kept), "kept\r\n");
    // Nothing was started for the refused session.
    EXPECT_FALSE(run.Has(kResults));
    EXPECT_EQ(run.Files().size(), FixtureFileCount() + 1);
  }
}

TEST(TrialJournal, TheDummyJournalIsReplacedLikeTheDummyResultsFile) {
  const std::string keys =
      std::string("wait 30000\nread key Enter\nread key Esc\nread key Space\n") + Tasks(1);
  RunOptions options = Session(keys);
  options.files = {{"data/DUMMY.trials.csv", "an old trial run\r\n"},
                   {"data/DUMMY.session.json", "an old session\n"}};
  RunResult run = RunProgram(options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadSessionFile(run, "data/DUMMY.session.json").at("end"), "normal");
  const std::vector<Row> rows = ReadJournal(run, "data/DUMMY.trials.csv");
  EXPECT_EQ(rows.size(), 3u + 5u + 4u + 11u + 7u);
  ExpectBlocksAgree(run.File("data/DUMMY.DAT"), rows, {1, 2, 3, 4});
}

TEST(TrialJournal, AnAbortedSessionKeepsEveryFinishedTrial) {
  // Esc then Backspace comes about 2.5 s into task 2: one or two trials in.
  const std::string keys = std::string("wait 30000\n") + kForm + kStart + kPracticeEnd + kStart +
                           kTaskEnd + kStart + "wait 2500\nkey Esc\nread key Backspace\nread key Esc\n";
  RunResult run = RunProgram(Session(keys));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = ReadJournal(run);
  const std::string results = run.File(kResults);
  ExpectBlocksAgree(results, rows, {1});
  EXPECT_TRUE(ResultsLine(results, 20).empty()) << "task 2 was not recorded";
  const size_t second = RecordedRowsOf(rows, 2).size();
  EXPECT_GE(second, 1u);
  EXPECT_LT(second, 4u);
  const Row session = ReadSessionFile(run);
  EXPECT_EQ(session.at("end"), "aborted");
  EXPECT_EQ(session.at("error"), "null");
}

std::string QuickTask(int number, int trials) {
  return "BASIC " + std::to_string(number) + "\r\nFIXED\r\n" + std::to_string(trials) +
         "\r\nQuick task\r\n\r\n\r\n\r\n\r\n\r\n\r\nSlow.\r\nAverage.\r\nQuick.\r\n"
         "0 100 100\r\nBLOCKS=1\r\nLAMP.RTN\r\n1 0\r\n";
}

TEST(TrialJournal, AKillDuringTheSecondTaskKeepsTheTrialsBeforeIt) {
  // The real clock, so that the run can be stopped while it is in task 2.
  RunOptions options = Session(std::string(kForm) + kStart + kTaskEnd + kStart);
  options.env["VELKOR_CLOCK"] = "real";
  options.env["VELKOR_NOW"] = "";  // the real date, as the saved state has it
  options.env["VELKOR_SUBJECT"] = "rt=50,sd=0,hit=1,fa=0,seed=1";
  options.files = {{"rtstate.dat", SavedStateOfToday()},
                   {"control.rt", "DATA DRIVE=data\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n"
                                  "1, blue\r\n" + QuickTask(1, 3) + QuickTask(2, 40)}};
  size_t seen = 0;  // task 2 lines on disk when the kill came
  options.kill_when = [&seen](const std::string& dir) {
    std::ifstream in(fs::path(dir) / kJournal, std::ios::binary);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) lines += line.rfind("2,BASIC", 0) == 0;
    seen = lines;
    return lines >= 2;
  };
  RunResult run = RunProgram(options);
  ASSERT_EQ(run.status, 128 + 9) << "the run ended before the kill: " << run.err;
  const std::vector<Row> rows = ReadJournal(run);
  EXPECT_EQ(RecordedRowsOf(rows, 1).size(), 3u);
  EXPECT_GE(RecordedRowsOf(rows, 2).size(), seen);
  EXPECT_LT(RecordedRowsOf(rows, 2).size(), 40u);
  // Every line is whole.
  const std::string text = run.File(kJournal);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  ExpectBlocksAgree(run.File(kResults), rows, {1});
  // Still running when the program is gone: it was killed.
  const Row session = ReadSessionFile(run);
  EXPECT_EQ(session.at("end"), "running");
  EXPECT_EQ(session.at("ended"), "null");
  EXPECT_EQ(session.at("clock"), "real");
  EXPECT_EQ(session.at("time_base"), "fine");
}

// A version as a build reports it: a commit (40 hex digits, "-dirty" when
// the sources had changes) or "unknown".
bool LooksLikeBuildVersion(std::string text) {
  if (text == "unknown") return true;
  if (text.size() == 46 && text.substr(40) == "-dirty") text.resize(40);
  return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(SessionFile, TellsHowTheSessionWasRunAndThatItEndedNormally) {
  RunOptions options = Session(WholeSession());
  options.args = {"control.rt"};
  options.env["TZ"] = "XST-5:30";
  RunResult run = RunProgram(options);
  ASSERT_EQ(run.status, 0) << run.err;
  const Row session = ReadSessionFile(run);
  std::vector<std::string> names;
  for (const auto& [name, value] : session) names.push_back(name);
  const std::string results = run.File(kResults);
  const std::vector<std::string> figures = ResultsLine(results, 0);
  ASSERT_GE(figures.size(), 6u) << results;
  EXPECT_TRUE(LooksLikeBuildVersion(session.at("version"))) << session.at("version");
  const std::pair<const char*, std::string> expected[] = {
      {"program", "examiner"},      {"id", "42"},
      {"visit", "1"},               {"end", "normal"},
      {"error", "null"},            {"backend", "headless"},
      {"clock", "virtual"},         {"time_base", "tick"},
      {"command_tail", "control.rt"}, {"control_file", "control.rt"},
      {"results_file", "42-1.DAT"}, {"critical_section_held", "true"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(session.at(name), value) << name;
  // The start as the results file has it, with the host's offset; the
  // end a few minutes later.
  const std::string date = figures.at(6), time = figures.at(7);
  EXPECT_EQ(session.at("started"), date.substr(6, 4) + "-" + date.substr(0, 2) + "-" +
                                       date.substr(3, 2) + "T" + time + "+05:30");
  EXPECT_GT(session.at("ended"), session.at("started"));
  EXPECT_EQ(session.at("ended").substr(0, 14), "2026-12-22T09:");
  // The timing figures the results file rounds to two decimals.
  EXPECT_NEAR(std::stod(session.at("delay_res_ms")), std::stod(figures.at(1)), 0.005);
  EXPECT_NEAR(std::stod(session.at("delay_err")), std::stod(figures.at(2)), 0.005);
  EXPECT_NEAR(std::stod(session.at("key_res_ms")), std::stod(figures.at(3)), 0.005);
  EXPECT_GE(std::stoi(session.at("loops_per_ms")), 1);
  EXPECT_GE(std::stoll(session.at("random_start_state")), 0);
  EXPECT_LT(std::stoll(session.at("random_start_state")), 1 << 24);
  // Nothing but the finished file is left in the data folder.
  EXPECT_FALSE(run.Has("data/42-1.session.json.tmp"));
}

// `keys` with the subject ID 42 typed as `id`.
std::string WithId(std::string keys, const std::string& id) {
  for (size_t at = 0; (at = keys.find("text 42", at)) != std::string::npos; at += 5 + id.size())
    keys.replace(at, 7, "text " + id);
  return keys;
}

TEST(SessionFile, ALaterStartOfTheDayRunsTheBatteryAndTheSiteTyped) {
  // A start in `folder` (the fixture when empty) with `args`, for subject
  // `id`; the results file's row 0 (site, timing figures, ..., control file).
  auto start = [](const std::string& folder, std::vector<std::string> args, const std::string& keys,
                  const std::string& id, RunResult& run) {
    RunOptions options = Session(WithId(keys, id));
    if (!folder.empty()) options.fixture = folder;
    options.args = std::move(args);
    options.files = {{"first.rt", "DATA DRIVE=data\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n"}};
    run = RunProgram(options);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> head = ResultsLine(run.File("data/" + id + "-1.DAT"), 0);
    head.resize(9);
    return head;
  };
  // This morning's start: another battery (its head alone, so it ends at
  // once) at site 3.
  RunResult morning, later, third;
  const std::vector<std::string> morning_head = start("", {"/FEED", "/first.rt", "/SITE", "3"},
                                                      "wait 30000\n" + std::string(kForm) + "read key Esc\n", "41", morning);
  ASSERT_EQ(morning_head[0], "3");
  ASSERT_EQ(morning_head[8], "FIRST.RT");
  // The state file's fifth line: whether the subject is given feedback.
  auto feedback = [](const RunResult& run) {
    std::vector<std::string> lines = TextLines(run.File("rtstate.dat"));
    return lines.size() > 4 ? lines[4] : std::string("none");
  };
  ASSERT_EQ(feedback(morning), "-1 ");

  // Later that day the examiner types the standard battery and another site.
  const std::vector<std::string> head = start(morning.dir, {"/control.rt", "/SITE", "12"}, WholeSession(), "42", later);
  EXPECT_EQ(head[0], "12");
  EXPECT_EQ(head[8], "CONTROL.RT");
  // The morning's /FEED was not typed now: the standard battery gives none.
  EXPECT_EQ(feedback(later), " 0 ");
  // The morning's timing figures are reused: no self-test measured anew.
  EXPECT_EQ(head[2], morning_head[2]);
  EXPECT_EQ(head[4], morning_head[4]);
  const Row session = ReadSessionFile(later);
  EXPECT_EQ(session.at("command_tail"), "/control.rt /SITE 12");
  EXPECT_EQ(session.at("control_file"), "CONTROL.RT");
  const std::vector<Row> rows = ReadJournal(later);
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) EXPECT_EQ(row.at("control_file"), "CONTROL.RT");
  ExpectBlocksAgree(later.File(kResults), rows, {1, 2, 3, 4});

  // A start that types no site gets the one the last start saved.
  const std::vector<std::string> third_head = start(later.dir, {"/control.rt"}, WholeSession(), "43", third);
  EXPECT_EQ(third_head[0], "12");
  EXPECT_EQ(third_head[8], "CONTROL.RT");
}

TEST(SessionFile, AFatalErrorInTheSessionIsWrittenWithItsReason) {
  // Task 2's picture file goes away while task 1 runs (every file is
  // checked before the form, so only what changes meanwhile can stop a
  // session): the examiner stops after task 1. The real clock gives task 1
  // a second or two, time enough to see the session under way.
  RunOptions options = Session(std::string(kForm) + kStart + kTaskEnd + "read key Esc\n");
  options.env["VELKOR_CLOCK"] = "real";
  options.env["VELKOR_NOW"] = "";  // the real date, as the saved state has it
  options.env["VELKOR_SUBJECT"] = "rt=50,sd=0,hit=1,fa=0,seed=1";
  std::string control = QuickTask(1, 10) + QuickTask(2, 3);
  control.replace(control.rfind("LAMP.RTN"), 8, "GONE.RTN");
  std::ifstream lamp(FixturePath("examiner/journal/lamp.rtn"), std::ios::binary);
  const std::string lamp_file{std::istreambuf_iterator<char>(lamp), {}};
  options.files = {{"rtstate.dat", SavedStateOfToday()},
                   {"GONE.RTN", lamp_file},
                   {"control.rt", "DATA DRIVE=data\\\r\nintro.txt\r\nclosing.txt\r\n"
                                  "battery.txt\r\n1, blue\r\n" + control}};
  options.kill_when = [](const std::string& dir) {
    if (fs::exists(fs::path(dir) / kResults)) fs::remove(fs::path(dir) / "GONE.RTN");
    return false;
  };
  RunResult run = RunProgram(options);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_FALSE(ResultsLine(run.File(kResults), 10).empty());
  EXPECT_TRUE(ResultsLine(run.File(kResults), 20).empty());
  const Row session = ReadSessionFile(run);
  EXPECT_EQ(session.at("end"), "error");
  EXPECT_NE(session.at("error").find("File not found"), std::string::npos) << session.at("error");
  EXPECT_NE(session.at("error").find("GONE.RTN"), std::string::npos) << session.at("error");
  EXPECT_NE(session.at("ended"), "null");
}

}  // namespace
}  // namespace velkor::testing
