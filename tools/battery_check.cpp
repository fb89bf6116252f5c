#include "tools/battery_check.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "common/errors.hpp"
#include "common/norms_file.hpp"
#include "common/text_fields.hpp"
#include "examiner/tasks/stimulus_layout.hpp"
#include "examiner/tasks/task_limits.hpp"
#include "platform/files.hpp"
#include "platform/music.hpp"
#include "tools/picture_maker.hpp"

namespace velkor::tools {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 320, kScreenHeight = 200;
constexpr int kMaxStimuli = 199;
constexpr int kPrimarySlots = 30, kInterferenceSlots = 20;
// Longest text that fits one line of the 40-column task screen without
// wrapping (the 40th column would push the line end onto the next row).
constexpr size_t kTaskScreenLine = 39;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string TrimBlanks(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The file of `dir` named `name` in any case of letters, as examiner finds it.
std::optional<fs::path> FindFile(const std::string& dir, const std::string& name) {
  std::string wanted = TrimBlanks(name);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  fs::path path = dir;
  std::istringstream parts(wanted);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    std::error_code ec;
    if (fs::exists(path / part, ec)) {
      path /= part;
      continue;
    }
    bool found = false;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
      if (Upper(entry.path().filename().string()) == Upper(part)) {
        path = entry.path();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return path;
}

std::optional<std::string> ReadFile(const fs::path& path) { return files::ReadHostFile(path.string()); }

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

struct Rect {
  int x, y, width, height;
  bool OnScreen() const {
    return x >= 0 && y >= 0 && x + width <= kScreenWidth && y + height <= kScreenHeight;
  }
  bool Overlaps(const Rect& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

struct LoadedPictures {
  std::string name;
  int width = 0, height = 0;
  std::vector<Pixels> pictures;
};

class ControlChecker {
 public:
  ControlChecker(std::string dir, std::string name, BatteryCheck& out)
      : dir_(std::move(dir)), name_(std::move(name)), out_(out) {}

  void Run();

 private:
  void Problem(const std::string& text) { out_.problems.push_back(name_ + ": " + text); }
  void Problem(int line, const std::string& text) {
    out_.problems.push_back(name_ + " line " + std::to_string(line) + ": " + text);
  }
  void CheckHead(TextFieldReader& reader);
  void CheckTextFile(const std::string& file, size_t max_lines, const char* what);
  void CheckRecord(TextFieldReader& reader, const std::string& record_line, int line, bool practice);
  std::optional<LoadedPictures> Load(const std::string& file, int line, bool interference);
  std::vector<int> ReadSequence(TextFieldReader& reader);
  void CheckInstructionLines(TextFieldReader& reader, int count, const char* what);

  std::string dir_, name_;
  BatteryCheck& out_;
  std::optional<LoadedPictures> last_primary_, last_interference_;
};

std::optional<LoadedPictures> ControlChecker::Load(const std::string& file, int line,
                                                   bool interference) {
  if (Upper(file) == "STET") {
    std::optional<LoadedPictures>& last = interference ? last_interference_ : last_primary_;
    if (!last) Problem(line, "STET before any pictures were loaded");
    return last;
  }
  const std::optional<fs::path> path = FindFile(dir_, file);
  std::optional<std::string> text;
  if (path) text = ReadFile(*path);
  if (!text) {
    Problem(line, "the picture file " + file + " is missing");
    return std::nullopt;
  }
  try {
    PictureFileContents contents =
        ReadPictureFile(*text, file, interference ? kInterferenceSlots : kPrimarySlots);
    LoadedPictures loaded{file, contents.width, contents.height, std::move(contents.pictures)};
    if (loaded.pictures.empty()) Problem(line, file + " holds no pictures");
    const int size_class = RoundHalfEven((loaded.width + 3) / 18.0);
    if (!interference && (size_class < 1 || size_class > 7))
      Problem(line, file + " is " + std::to_string(loaded.width) +
                        " pixels wide; primary pictures must be 7-131 pixels wide");
    if (loaded.height < 1 || loaded.height > 174)
      Problem(line, file + " is " + std::to_string(loaded.height) +
                        " pixels high; pictures must be 1-174 pixels high");
    for (size_t k = 0; k < loaded.pictures.size(); ++k)
      if (loaded.pictures[k].width > loaded.width || loaded.pictures[k].height > loaded.height)
        Problem(line, file + " picture " + std::to_string(k + 1) + " is larger than the file's size");
    (interference ? last_interference_ : last_primary_) = loaded;
    return loaded;
  } catch (const PictureError& e) {
    Problem(line, e.what());
    return std::nullopt;
  }
}

std::vector<int> ControlChecker::ReadSequence(TextFieldReader& reader) {
  std::vector<int> codes;
  for (int code = reader.ReadInt16(); code != 0; code = reader.ReadInt16()) codes.push_back(code);
  return codes;
}

void ControlChecker::CheckInstructionLines(TextFieldReader& reader, int count, const char* what) {
  for (int i = 1; i <= count; ++i) {
    const int line = reader.LineNumber();
    const std::string text = reader.ReadLine();
    if (text.size() > kTaskScreenLine)
      Problem(line, std::string(what) + " line " + std::to_string(i) + " is " +
                        std::to_string(text.size()) + " characters; the task screen shows 39");
  }
}

void ControlChecker::CheckTextFile(const std::string& file, size_t max_lines, const char* what) {
  const std::optional<fs::path> path = FindFile(dir_, file);
  std::optional<std::string> text;
  if (path) text = ReadFile(*path);
  if (!text) {
    Problem("the " + std::string(what) + " " + file + " is missing");
    return;
  }
  TextFieldReader reader(*text, file);
  size_t lines = 0;
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    ++lines;
    if (line.size() > 80)
      Problem(file + " line " + std::to_string(lines) + " is wider than the 80-column screen");
  }
  if (lines > max_lines)
    Problem(file + " has " + std::to_string(lines) + " lines; the " + what + " screen shows " +
            std::to_string(max_lines));
}

void ControlChecker::CheckHead(TextFieldReader& reader) {
  const std::string line1 = reader.ReadLine();
  const size_t equals = line1.find('=');
  const std::string data_dir = TrimBlanks(equals == std::string::npos ? line1 : line1.substr(equals + 1));
  const std::string intro = reader.ReadLine(), closing = reader.ReadLine(),
                    texts = reader.ReadLine();
  const int background = reader.ReadInt16();
  reader.ReadText();
  if (data_dir.empty() || (data_dir.back() != '\\' && data_dir.back() != '/'))
    Problem(1, "the data directory must end in its separator (DATA\\)");
  const std::optional<fs::path> data_path = FindFile(dir_, data_dir);
  if (!data_path || !fs::is_directory(*data_path))
    Problem(1, "the data directory " + data_dir + " does not exist in the battery");
  if (background < 0 || background > 7) Problem(5, "the background colour must be 0-7");
  // The introduction sits above two empty lines and the key prompt; the
  // closing text starts at row 11.
  if (out_.texts_checked.insert(Upper(intro)).second) CheckTextFile(intro, 22, "introduction");
  if (out_.texts_checked.insert(Upper(closing)).second) CheckTextFile(closing, 15, "closing");
  if (out_.texts_checked.insert(Upper(texts)).second)
    for (const std::string& problem : CheckBatteryText(dir_, texts)) out_.problems.push_back(problem);
}

void ControlChecker::CheckRecord(TextFieldReader& reader, const std::string& record_line, int line,
                                 bool practice) {
  const std::string kind = Upper(record_line.substr(0, 5));
  const std::string digits = record_line.size() >= 2 ? record_line.substr(record_line.size() - 2) : "";
  const int task = static_cast<int>(NumberFromText(TrimBlanks(digits)));
  const bool simple = kind == "BASIC", interference = kind == "SPECI";
  // The reports score tasks 1-21 as simple or choice tasks by number alone.
  if (digits.size() != 2 || !std::isdigit(static_cast<unsigned char>(digits[1])) ||
      !examiner::TaskNumberFitsKind(task, simple))
    Problem(line, "the record line must end in a task number of " + examiner::TaskNumbersOfKind(simple) +
                      " for a " + kind + " record");
  if (!practice) out_.task_numbers.insert(task);

  // What decides the longest answer window.
  TaskSpec timing;
  timing.Kind = kind;
  const std::string stop_rule = Upper(TrimBlanks(reader.ReadLine()));
  if (simple) {
    if (stop_rule == "FIXED") {
      if (reader.ReadInt16() < 1) Problem(line + 2, "the trial count must be 1 or more");
    } else if (stop_rule == "CRITERION") {
      reader.ReadInt16();
      reader.ReadInt16();
    } else {
      Problem(line + 1, "a simple task's stop rule is FIXED or CRITERION");
    }
  } else {
    timing.ExposureBase = reader.ReadDouble();
    timing.ExposureExtra = reader.ReadDouble();
    timing.UseCarried = reader.ReadInt16();
    if (timing.ExposureBase + timing.ExposureExtra <= 0) Problem(line + 2, "the exposure must be above 0 ms");
    if (interference) {
      timing.InterferenceLead = reader.ReadInt16();
      if (timing.InterferenceLead <= 0) Problem(line + 3, "the interference lead must be above 0 ms");
      reader.ReadInt16();
    }
  }
  reader.ReadLine();
  CheckInstructionLines(reader, 6, "instruction");
  CheckInstructionLines(reader, 3, "feedback");
  const int isi_line = reader.LineNumber();
  timing.RandomIsi = reader.ReadInt16();
  timing.IsiMin = reader.ReadInt16();
  timing.IsiMax = reader.ReadInt16();
  if (timing.IsiMin < 0 || timing.IsiMax < timing.IsiMin)
    Problem(isi_line, "the interval bounds must be 0 <= min <= max");
  // Practice runs are not written to the results file.
  const examiner::AnswerWindow window = examiner::LongestAnswerWindow(timing);
  if (!practice && window.total_ms >= examiner::kLongestWindowMs)
    Problem(line, "the longest answer window, " + examiner::DescribeAnswerWindow(window) +
                      ", must stay below " + std::to_string(static_cast<int>(examiner::kLongestWindowMs)) +
                      " ms for its times to fit the results file; examiner refuses the task");
  const int blocks_line = reader.LineNumber();
  const std::string blocks_field = reader.ReadText();
  const size_t equals = blocks_field.find('=');
  const int blocks = static_cast<int>(
      NumberFromText(equals == std::string::npos ? blocks_field : blocks_field.substr(equals + 1)));
  if (blocks < 1) Problem(blocks_line, "BLOCKS= must give 1 or more blocks");
  if (simple && blocks > 1 && !(practice && blocks == 2))
    Problem(blocks_line, "a simple task has one block (two only as a practice)");

  // The first block, then (choice tasks) the interference data, then the
  // further blocks; stimuli of a choice task add up over its blocks.
  std::vector<std::pair<std::optional<LoadedPictures>, std::vector<int>>> block_data;
  int file_line = reader.LineNumber();
  std::optional<LoadedPictures> primary = Load(Upper(reader.ReadText()), file_line, false);
  block_data.push_back({primary, ReadSequence(reader)});
  std::optional<LoadedPictures> noise;
  std::vector<int> noise_codes, places;
  bool random_places = false;
  if (interference) {
    file_line = reader.LineNumber();
    noise = Load(Upper(reader.ReadText()), file_line, true);
    noise_codes = ReadSequence(reader);
    random_places = Upper(reader.ReadText()) == "RANDOM";
    if (!random_places) places = ReadSequence(reader);
  }
  for (int b = 2; b <= blocks; ++b) {
    file_line = reader.LineNumber();
    std::optional<LoadedPictures> pictures = Load(Upper(reader.ReadText()), file_line, false);
    block_data.push_back({pictures, ReadSequence(reader)});
  }

  const std::string where = kind + " " + std::to_string(task) + " (line " + std::to_string(line) + ")";
  size_t total = 0, targets = 0;
  for (size_t b = 0; b < block_data.size(); ++b) {
    const auto& [pictures, codes] = block_data[b];
    if (codes.empty()) Problem(where + ": block " + std::to_string(b + 1) + " has no stimuli");
    total = simple ? std::max(total, codes.size()) : total + codes.size();
    for (int code : codes) {
      if (code < 0) ++targets;
      const int n = std::abs(code);
      if (n > kPrimarySlots) {
        Problem(where + ": code " + std::to_string(code) + " is outside 1-30");
      } else if (pictures && n > static_cast<int>(pictures->pictures.size())) {
        Problem(where + ": code " + std::to_string(code) + " has no picture in " + pictures->name);
      }
    }
  }
  if (total > kMaxStimuli)
    Problem(where + ": " + std::to_string(total) + " stimuli; a task holds at most 199");
  if (!simple && (targets == 0 || targets == total))
    Problem(where + ": a choice task needs both targets (negative codes) and distractors");
  if (interference) {
    if (noise_codes.size() < total)
      Problem(where + ": the interference sequence is shorter than the stimuli");
    if (!random_places && places.size() < total)
      Problem(where + ": the place sequence is shorter than the stimuli");
    if (noise_codes.size() > kMaxStimuli || places.size() > kMaxStimuli)
      Problem(where + ": an interference sequence holds at most 199 codes");
    for (int code : noise_codes) {
      const int n = std::abs(code);
      if (n < 1 || n > kInterferenceSlots)
        Problem(where + ": interference code " + std::to_string(code) + " is outside 1-20");
      else if (noise && n > static_cast<int>(noise->pictures.size()))
        Problem(where + ": interference code " + std::to_string(code) + " has no picture in " + noise->name);
    }
    for (int place : places)
      if (place < 1 || place > 9 || place == 5)
        Problem(where + ": place " + std::to_string(place) + " is not one of 1-4 and 6-9 around the stimulus");
  }

  // Places are computed from the last file loaded before the task starts:
  // the interference file for an interference task.
  const std::optional<LoadedPictures>& placing = interference ? noise : primary;
  if (!placing) return;
  const StimulusLayout layout = LayoutFor(placing->width, placing->height, interference);
  if (!FrameOnScreen(layout)) Problem(where + ": the frame around the stimulus leaves the screen");
  const int x = layout.primary_x, y = layout.primary_y;
  for (const auto& [pictures, codes] : block_data) {
    if (!pictures) continue;
    for (size_t k = 0; k < pictures->pictures.size(); ++k) {
      const Rect stimulus{x, y, pictures->pictures[k].width, pictures->pictures[k].height};
      if (!stimulus.OnScreen())
        Problem(where + ": picture " + std::to_string(k + 1) + " of " + pictures->name +
                " does not fit the screen");
    }
  }
  if (!noise) return;
  // Each trial's interference picture where that trial draws it: at its
  // place code, or at any place around the stimulus in random mode. The
  // trials count on across the blocks, as the interference codes do.
  std::set<std::string> reported;
  auto report = [&](const std::string& text) {
    if (reported.insert(text).second) Problem(where + ": " + text);
  };
  size_t trial = 0;
  for (const auto& [pictures, codes] : block_data) {
    for (const int code : codes) {
      ++trial;
      const int n = std::abs(code);
      if (trial > noise_codes.size()) return;
      const int j = std::abs(noise_codes[trial - 1]);
      if (j < 1 || j > static_cast<int>(noise->pictures.size())) continue;
      std::vector<int> used = {1, 2, 3, 4, 6, 7, 8, 9};
      if (!random_places) {
        if (trial > places.size()) continue;
        used = {places[trial - 1]};
      }
      const bool shown = pictures && n >= 1 && n <= static_cast<int>(pictures->pictures.size());
      for (const int place : used) {
        if (place < 1 || place > 9 || place == 5) continue;
        int dx = 0, dy = 0;
        PlaceCodeOffsets(place, dx, dy);
        const Rect distraction{x + 100 * dx, y + 40 * dy, noise->pictures[j - 1].width,
                               noise->pictures[j - 1].height};
        const std::string at = "interference picture " + std::to_string(j) + " at place " + std::to_string(place);
        if (!distraction.OnScreen()) {
          report(at + " does not fit the screen");
        } else if (shown) {
          const Rect stimulus{x, y, pictures->pictures[n - 1].width, pictures->pictures[n - 1].height};
          if (distraction.Overlaps(stimulus)) report(at + " covers stimulus picture " + std::to_string(n));
        }
      }
    }
  }
}

void ControlChecker::Run() {
  const std::optional<fs::path> path = FindFile(dir_, name_);
  std::optional<std::string> text;
  if (path) text = ReadFile(*path);
  if (!text) {
    out_.problems.push_back(name_ + ": the control file is missing");
    return;
  }
  out_.control_files.push_back(name_);
  TextFieldReader reader(*text, name_);
  try {
    CheckHead(reader);
    bool practice = false;
    while (!reader.AtEnd()) {
      const int line = reader.LineNumber();
      const std::string record_line = reader.ReadLine();
      const std::string kind = Upper(record_line.substr(0, 5));
      if (kind == "PAUSE") {
        if (reader.AtEnd()) Problem(line, "the file must not end with PAUSE");
      } else if (kind == "PRACT") {
        practice = true;
        if (reader.AtEnd()) Problem(line, "the file must not end with PRACT");
      } else if (kind == "BASIC" || kind == "COMPL" || kind == "SPECI") {
        CheckRecord(reader, record_line, line, practice);
        practice = false;
      } else {
        Problem(line, "\"" + record_line + "\" is not a record line (PAUSE PRACT BASIC COMPL SPECI)");
        return;
      }
    }
  } catch (const FatalError& e) {
    Problem(reader.LineNumber(), "the file cannot be read on: " + e.Error());
  }
}

// The longest text each battery line may hold where it is shown; 0 where
// the line wraps on its own screen or is not shown.
size_t BatteryTextRoom(int line) {
  switch (line) {
    case 6: case 9: case 10: case 11: case 12: case 13: case 18:
    case 26: case 27: case 28:
      return kTaskScreenLine;
    case 29: case 30: case 33:
      return 26;  // from column 13 of the form, before its right-hand prompts at column 40
    case 32:
      return 44;  // row 25 of the form, before " (or Alt-X to return to DOS)"
    case 7:
      return 78;
    default:
      return 0;
  }
}

}  // namespace

std::vector<std::string> CheckBatteryText(const std::string& dir, const std::string& name) {
  std::vector<std::string> problems;
  const std::optional<fs::path> path = FindFile(dir, name);
  std::optional<std::string> text;
  if (path) text = ReadFile(*path);
  if (!text) return {name + ": the battery text file is missing"};
  TextFieldReader reader(*text, name);
  std::vector<std::string> texts;
  try {
    for (int line = 1; line <= 33; ++line) {
      const std::string marker = reader.ReadText();
      texts.push_back(reader.ReadText());
      const char* required = line == 5 ? "muse5" : line == 18 ? "end.of.task" : line == 33 ? "verify.id" : nullptr;
      if (required && marker != required)
        problems.push_back(name + " line " + std::to_string(line) + ": the marker must be " +
                           required + " (it is " + marker + ")");
    }
  } catch (const FatalError& e) {
    problems.push_back(name + ": " + e.Error() + " before its 33 lines");
    return problems;
  }
  for (int line = 1; line <= 33; ++line) {
    const std::string& t = texts[static_cast<size_t>(line - 1)];
    if (line <= 5) {
      const double seconds = TuneSeconds(ParseTune(t));
      if (seconds <= 0 || seconds > 6)
        problems.push_back(name + " line " + std::to_string(line) + ": the tune plays " +
                           std::to_string(seconds) + " s; a tune holds the subject, keep it 0-6 s");
    }
    const size_t room = BatteryTextRoom(line);
    if (room && t.size() > room)
      problems.push_back(name + " line " + std::to_string(line) + ": " + std::to_string(t.size()) +
                         " characters, room for " + std::to_string(room));
  }
  if (texts[22].size() + 3 + std::max(texts[23].size(), texts[24].size()) > 80)
    problems.push_back(name + " lines 23-25: the end-of-battery line and its note pass column 80");
  return problems;
}

std::string ControlFileOfCommand(const std::string& command_text) {
  std::istringstream lines(command_text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    bool after_examiner = false;
    std::string control = "control.rt";
    bool skip_number = false;
    while (words >> word) {
      if (!after_examiner) {
        after_examiner = word == "examiner" || word.ends_with("/examiner");
        continue;
      }
      if (skip_number) {
        skip_number = false;
        continue;
      }
      if (word.empty() || word[0] != '/') continue;
      const std::string sw = Upper(word.substr(1));
      static const char* const kOwn[] = {"DEBUG", "RATE", "NV", "NM", "P", "FEED", "NOVGA", "NWW"};
      if (std::find(std::begin(kOwn), std::end(kOwn), sw) != std::end(kOwn)) continue;
      if (sw == "SITE") {
        skip_number = true;
        continue;
      }
      control = word.substr(1);
    }
    if (after_examiner) return control;
  }
  return {};
}

BatteryCheck CheckControlFile(const std::string& dir, const std::string& control_name) {
  BatteryCheck out;
  ControlChecker(dir, control_name, out).Run();
  return out;
}

BatteryCheck CheckBattery(const std::string& dir) {
  BatteryCheck out;
  auto problem = [&](const std::string& text) { out.problems.push_back(text); };
  // A mistyped folder would otherwise read as a battery with every file missing.
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    problem(dir + " is not a folder");
    return out;
  }

  // rt.cnf: five lines, the norms file on line 4.
  std::string norms_name;
  if (std::optional<fs::path> path = FindFile(dir, "rt.cnf"); !path) {
    problem("rt.cnf is missing");
  } else {
    TextFieldReader reader(ReadFile(*path).value_or(""), "rt.cnf");
    try {
      for (int line = 1; line <= 3; ++line)
        if (TrimBlanks(reader.ReadLine()).empty())
          problem("rt.cnf line " + std::to_string(line) + " is empty");
      norms_name = TrimBlanks(reader.ReadLine());
      reader.ReadText();
      reader.ReadInt16();
    } catch (const FatalError& e) {
      problem(std::string("rt.cnf: ") + e.what() + " before its five lines");
    }
  }

  // The start-up command files of the English row and what they start.
  for (const char* command : {"rtdemo.bat", "rt.bat", "artdemo.bat", "art.bat", "mini.bat"}) {
    const std::optional<fs::path> path = FindFile(dir, command);
    if (!path) continue;
    struct stat info {};
    if (stat(path->string().c_str(), &info) != 0 || !(info.st_mode & S_IXUSR))
      problem(std::string(command) + " is not executable");
    const std::string control = ControlFileOfCommand(ReadFile(*path).value_or(""));
    if (control.empty()) {
      problem(std::string(command) + " does not start examiner");
      continue;
    }
    if (std::find(out.control_files.begin(), out.control_files.end(), control) != out.control_files.end())
      continue;
    ControlChecker(dir, control, out).Run();
  }
  if (out.control_files.empty()) problem("no start-up command file starts a control file");

  // The logo files time the drawing of each width class at start-up.
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "logo" + std::to_string(i) + ".rtn";
    const std::optional<fs::path> path = FindFile(dir, name);
    if (!path) {
      problem(name + " is missing");
      continue;
    }
    try {
      const PictureFileContents logo = ReadPictureFile(ReadFile(*path).value_or(""), name);
      const int size_class = RoundHalfEven((logo.width + 3) / 18.0);
      if (size_class != i)
        problem(name + " is " + std::to_string(logo.width) + " pixels wide, width class " +
                std::to_string(size_class) + " rather than " + std::to_string(i));
      if (logo.pictures.size() < 4) problem(name + " needs the 4 pictures the timing draws");
      const Rect place{RoundHalfEven(160 - logo.width / 2.0), RoundHalfEven(100 - logo.height / 2.0),
                       logo.width, logo.height};
      if (!place.OnScreen()) problem(name + " does not fit the screen");
    } catch (const PictureError& e) {
      problem(e.what());
    }
  }

  // The norms must cover every recorded task in every band.
  if (!norms_name.empty()) {
    const std::optional<fs::path> path = FindFile(dir, norms_name);
    if (!path) {
      problem("the norms file " + norms_name + " is missing");
    } else {
      try {
        const NormsFile norms = NormsFile::Open(path->string());
        for (int task : out.task_numbers) {
          if (task > norms.TaskCount()) {
            problem(norms_name + " has no norms for task " + std::to_string(task));
            continue;
          }
          for (int age = 0; age < 4; ++age)
            for (int education = 0; education < 4; ++education)
              if (norms.Entry(task, 2, age, education).sd <= 0)
                problem(norms_name + ": task " + std::to_string(task) + " has no mean RT norm for age band " +
                        std::to_string(age) + ", education band " + std::to_string(education));
        }
      } catch (const FatalError& e) {
        problem(norms_name + ": " + e.what());
      }
    }
  }
  return out;
}

}  // namespace velkor::tools
