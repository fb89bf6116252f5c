#include "review/scoring/startup.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "common/errors.hpp"
#include "common/text_fields.hpp"
#include "platform/files.hpp"
#include "review/scoring/picker.hpp"
#include "review/scoring/results_reader.hpp"
#include "review/scoring/scores.hpp"

namespace velkor::review {
namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The folder examiner writes results into: line 1 of the battery's control
// file, after its first "=" (the whole line when it has none).
std::string DataDirectoryOf(const std::string& control_file_name) {
  // The name is tried as given, then without its outer blanks, since a saved name can carry a
  // trailing blank. The first one that can be read decides, even when that file is empty.
  for (const std::string& name : {control_file_name, Trim(control_file_name)}) {
    if (name.empty()) continue;
    const std::optional<std::string> bytes = files::ReadBytes(name);
    if (!bytes) continue;
    TextFieldReader reader(*bytes, name);
    if (reader.AtEnd()) return {};
    const std::string line = reader.ReadLine();
    const size_t equals = line.find('=');
    return equals == std::string::npos ? line : line.substr(equals + 1);
  }
  return {};
}

// A switch is "/" at the start of a word ("/I"); inside a word "/"
// separates the folders of a host path ("DATA/888-1"), and so does a word
// that starts with "/" but holds a second one ("/home/clinic/888-1.DAT").
bool IsSwitch(const std::string& word) {
  return !word.empty() && word[0] == '/' && word.find('/', 1) == std::string::npos;
}

bool HoldsSwitch(const std::string& tail) {
  std::istringstream words(tail);
  for (std::string word; words >> word;)
    if (IsSwitch(word)) return true;
  return false;
}

// What the daily state file says of the last session.
struct LastSession {
  std::string age, education, results;
  bool printer = false;
  std::string battery;
};
LastSession ReadLastSession(const std::string& name) {
  TextFieldReader reader(files::ReadBytesOrFail(name), name);
  LastSession last;
  last.age = reader.ReadText();
  last.education = reader.ReadText();
  last.results = reader.ReadText();
  last.printer = reader.ReadInt16() != 0;
  std::string line;
  for (int i = 0; i < 14; ++i) line = reader.ReadLine();
  last.battery = line;
  return last;
}

// The data folder the last session wrote into, as it stands on disk; empty
// when there is no state file or no such folder.
std::string LastSessionDataFolder(const RtConfigLines& config) {
  std::string directory;
  try {
    directory = DataDirectoryOf(ReadLastSession(config.state_file_name).battery);
  } catch (const FatalError&) {
    return {};  // no session yet today: nowhere else to look
  }
  for (const std::string& folder : {directory, Trim(directory)}) {
    if (folder.empty() || !files::Exists(folder)) continue;
    return folder;
  }
  return {};
}

// Files of a folder matching `pattern`, with the folder in front. A folder
// that does not exist is "Path not found", or has none when `may_be_missing`.
std::vector<std::string> MatchingPaths(const std::string& folder, const std::string& pattern,
                                       bool may_be_missing = false) {
  if (may_be_missing && files::Search(folder + pattern).status == files::SearchStatus::PathNotFound) return {};
  std::vector<std::string> paths;
  for (const std::string& name : MatchingFiles(folder + pattern)) paths.push_back(folder + name);
  return paths;
}

}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  // For an empty or all-blank tail the search gives npos, and the minimum turns that into erasing
  // the whole string.
  tail.erase(0, std::min(tail.size(), tail.find_first_not_of(' ')));
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

RtConfigLines ReadRtConfig(const std::string& file_name) {
  TextFieldReader reader(files::ReadBytesOrFail(file_name), file_name);
  RtConfigLines config;
  config.review_exit = reader.ReadLine();
  config.next_program = reader.ReadLine();
  config.state_file_name = reader.ReadLine();
  config.norms_file_name = reader.ReadLine();
  return config;
}

bool MarkerPresent(const std::string& name) {
  const files::SearchResult found = files::Search(name);
  // A folder of that name is not the marker.
  if (found.status == files::SearchStatus::Found)
    return std::any_of(found.entries.begin(), found.entries.end(),
                       [](const files::DirEntry& entry) { return !entry.directory; });
  if (found.status == files::SearchStatus::NotFound) return false;
  throw FatalError(found.status == files::SearchStatus::PathNotFound ? "Path not found" : found.message,
                   name);
}

void ReadResultsHead(ReviewState& state, const std::string& results_file_name) {
  TextFieldReader reader(files::ReadBytesOrFail(results_file_name, files::InputKind::Results),
                         results_file_name);
  std::string head1;
  do {
    head1 = reader.ReadLine();
  } while (ColumnText(head1, 14, 14) == "I");
  const std::string head2 = reader.ReadLine();
  state.battery_name = Trim(ColumnText(head1, 78, static_cast<int>(head1.size())));
  state.age_text = ColumnText(head2, 20, 22);
  state.education_text = ColumnText(head2, 30, 31);
}

void ReadHandOffFile(ReviewState& state) {
  const LastSession last = ReadLastSession(state.config.state_file_name);
  state.age_text = last.age;
  state.education_text = last.education;
  std::string results = last.results;
  state.printer = last.printer;
  state.battery_name = last.battery;

  // The state file names the results file without its folder; examiner
  // wrote it into the battery's data folder. A file of that name here is
  // another (an old copy), never the one just written.
  const std::string directory = DataDirectoryOf(state.battery_name);
  for (const std::string& folder : {directory, Trim(directory)}) {
    if (!folder.empty() && files::Exists(folder + results)) {
      results = folder + results;
      break;
    }
  }
  state.results_file_name = results;
}

std::string ReportFilesNoticePending(const ReviewState& state) {
  return state.report_files_notice_shown ? std::string() : state.report_files_notice;
}

void HandOverTo(Pc& pc, const std::string& program_line) {
  std::istringstream words(program_line);
  std::string program, word;
  std::vector<std::string> args;
  words >> program;
  if (program.empty()) return;
  while (words >> word) args.push_back(word);
  // HandOver comes back only when the start failed, so its return value is the reason and the
  // throw needs no test.
  const std::string why = pc.HandOver(program, args);
  throw FatalError("Cannot start the next program", why);
}

int RunReview(Pc& pc, ReviewState& state, const std::vector<std::string>& args,
              const ReportStep& report_step) {
  TextScreen& screen = pc.Text();
  state.standard_report = MarkerPresent("classic.prn");
  state.plain_characters = MarkerPresent("ascii.prn");
  state.config = ReadRtConfig();

  state.command_tail = CommandTail(args);
  const std::string& tail = state.command_tail;
  state.named = !tail.empty() && !HoldsSwitch(tail);
  state.listed = tail == "/I";

  // A bare name is looked for here, then (when there is none here) in the
  // folder the last session wrote into; a named file that is in neither is
  // never replaced by another (the last session's, say). The list shows
  // both folders.
  const bool bare = files::DirectoryPart(tail).empty();
  const std::string data_folder = state.named && !bare ? "" : LastSessionDataFolder(state.config);
  std::vector<std::string> candidates;
  std::string notice = "All results files (*.DAT) of this directory";
  if (state.named && tail.find(".DAT") != std::string::npos) {
    // Reading it says why it cannot be read when it is in neither folder.
    const bool elsewhere = !files::Exists(tail) && !data_folder.empty() && files::Exists(data_folder + tail);
    state.results_file_name = elsewhere ? data_folder + tail : tail;
  } else if (state.named) {
    candidates = MatchingPaths(files::DirectoryPart(tail), files::NamePart(tail) + "*.dat");
    if (candidates.empty() && !data_folder.empty()) candidates = MatchingPaths(data_folder, tail + "*.dat", true);
    if (candidates.empty()) throw FatalError("File not found", tail);
    if (candidates.size() == 1) {
      state.results_file_name = candidates.front();
    } else {
      state.listed = true;
      notice = "Results files whose names begin with " + tail;
    }
  } else if (state.listed) {
    candidates = MatchingPaths("", "*.dat");
    if (!data_folder.empty()) {
      for (const std::string& path : MatchingPaths(data_folder, "*.dat", true)) candidates.push_back(path);
      notice += " and of " + data_folder;
    }
  }
  if (state.listed) {
    const std::optional<std::string> picked = PickResultsFile(pc, candidates, notice, data_folder);
    if (!picked) return 0;
    state.results_file_name = *picked;
    state.named = true;
  }

  if (state.named) {
    ReadResultsHead(state, state.results_file_name);
  } else {
    ReadHandOffFile(state);
    // The norms are those of the subject the file is of: where the state
    // file says otherwise (another session since), the file's own hold.
    ReviewState own;
    ReadResultsHead(own, state.results_file_name);
    if (Trim(own.age_text) != Trim(state.age_text) || Trim(own.education_text) != Trim(state.education_text)) {
      state.head_differs_note = "NOTE: age " + Trim(own.age_text) + ", education " + Trim(own.education_text) +
                                " from the results file; the state file says " + Trim(state.age_text) + ", " +
                                Trim(state.education_text) + ".";
      if (state.head_differs_note.size() > 79) state.head_differs_note.resize(79);
      state.age_text = own.age_text;
      state.education_text = own.education_text;
    }
  }
  state.cpt = StartsWith(state.battery_name, "CPT") || StartsWith(state.battery_name, "SCPT");

  screen.Color(7, 1);
  state.norms = LoadNormTable(state.config.norms_file_name, state.age_text, state.education_text,
                              state.cpt);
  ReadResultsFile(state, state.results_file_name);

  do {
    state.last_key = report_step(pc, state);
  } while (state.last_key == "C");

  screen.Color(7, 1);
  screen.Cls();
  const std::string review_exit = state.exam.demonstration ? "EXAMDEMO" : state.config.review_exit;
  const bool esc = state.last_key == "\x1b";
  // The next program takes the screen: say on standard error where the
  // report files went, if the screen never said it.
  auto hand_over = [&](const std::string& program_line) {
    if (!program_line.empty() && !ReportFilesNoticePending(state).empty())
      std::fprintf(stderr, "%s\n", ReportFilesNoticePending(state).c_str());
    HandOverTo(pc, program_line);
  };
  if (state.named) {
    if (state.listed && !esc) hand_over(state.config.next_program);
  } else if (!esc) {
    hand_over(review_exit);
  }
  return 0;
}

}  // namespace velkor::review
