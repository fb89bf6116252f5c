#include "review/scoring/startup.hpp"

#include <sstream>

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

}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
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
  if (found.status == files::SearchStatus::Found) return true;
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
  const std::string& name = state.config.state_file_name;
  TextFieldReader reader(files::ReadBytesOrFail(name), name);
  state.age_text = reader.ReadText();
  state.education_text = reader.ReadText();
  std::string results = reader.ReadText();
  state.printer = reader.ReadInt16() != 0;
  std::string line;
  for (int i = 0; i < 14; ++i) line = reader.ReadLine();
  state.battery_name = line;

  // The state file names the results file without its folder, but examiner
  // writes it into the battery's data folder.
  if (!files::Exists(results)) {
    const std::string directory = DataDirectoryOf(state.battery_name);
    for (const std::string& folder : {directory, Trim(directory)}) {
      if (!folder.empty() && files::Exists(folder + results)) {
        results = folder + results;
        break;
      }
    }
  }
  state.results_file_name = results;
}

void HandOverTo(Pc& pc, const std::string& program_line) {
  std::istringstream words(program_line);
  std::string program, word;
  std::vector<std::string> args;
  words >> program;
  if (program.empty()) return;
  while (words >> word) args.push_back(word);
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
  state.named = !tail.empty() && tail.find('/') == std::string::npos;
  state.listed = tail == "/I";

  std::string pattern = "*.dat";
  std::string notice = "All results files (*.DAT) of this directory";
  std::string chosen = tail;
  if (state.named && tail.find(".DAT") == std::string::npos) {
    pattern = tail + "*.dat";
    const std::vector<std::string> matches = MatchingFiles(pattern);
    if (matches.size() == 1) {
      chosen = files::DirectoryPart(pattern) + matches.front();
    } else {
      state.listed = true;
      notice = "Results files whose names begin with " + tail;
    }
  }
  if (state.listed) {
    const std::optional<std::string> picked = PickResultsFile(pc, pattern, notice);
    if (!picked) return 0;
    chosen = *picked;
    state.named = true;
  }

  if (state.named) {
    state.results_file_name = chosen.find(".DAT") != std::string::npos ? chosen : chosen + ".dat";
    ReadResultsHead(state, state.results_file_name);
  } else {
    ReadHandOffFile(state);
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
  if (state.named) {
    if (state.listed && !esc) HandOverTo(pc, state.config.next_program);
  } else if (!esc) {
    HandOverTo(pc, review_exit);
  }
  return 0;
}

}  // namespace velkor::review
