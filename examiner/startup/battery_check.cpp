#include "examiner/startup/battery_check.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/errors.hpp"
#include "common/text_fields.hpp"
#include "examiner/examination/screens.hpp"
#include "examiner/examination/session_end.hpp"
#include "examiner/startup/configuration.hpp"
#include "examiner/examination/picture_file.hpp"
#include "examiner/examination/stimulus_layout.hpp"
#include "examiner/tasks/task_limits.hpp"
#include "examiner/examination/task_records.hpp"
#include "platform/music.hpp"

namespace velkor::examiner {
namespace {

constexpr int kScreenWidth = 320, kScreenHeight = 200;
constexpr int kMaxStimuli = kMaxSequence - 1;
// Longest text that fits one line of the 40-column task screen without
// wrapping (the 40th column would push the line end onto the next row).
constexpr size_t kTaskScreenLine = 39;
// The words a record line starts with: one found where a record's field
// belongs means a line of the record above it is missing (or one too many).
constexpr const char* kRecordWords[] = {"PAUSE", "PRACT", "BASIC", "COMPL", "SPECI"};

bool IsRecordLine(const std::string& text) {
  const std::string start = UpperAscii(TrimBlanks(text)).substr(0, 5);
  return std::find(std::begin(kRecordWords), std::end(kRecordWords), start) != std::end(kRecordWords);
}

// Whether a number field as the examiner reads it holds a number: the
// reader takes "BLOCKS=1" or a word as 0, which in a record is a slip.
bool IsNumberText(const std::string& field) {
  size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  if (i + 1 < field.size() && field[i] == '&' &&
      (std::toupper(static_cast<unsigned char>(field[i + 1])) == 'H' ||
       std::toupper(static_cast<unsigned char>(field[i + 1])) == 'O'))
    return i + 2 < field.size();
  if (i < field.size() && field[i] == '.') ++i;
  return i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]));
}

struct Rect {
  int x, y, width, height;
  bool OnScreen() const {
    return x >= 0 && y >= 0 && x + width <= kScreenWidth && y + height <= kScreenHeight;
  }
  bool Overlaps(const Rect& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

struct Size {
  int width = 0, height = 0;
};

struct LoadedPictures {
  std::string name;
  int width = 0, height = 0;
  std::vector<Size> pictures;
};

class ControlChecker {
 public:
  ControlChecker(const BatteryFiles& battery, std::string name, ControlFileCheck& out)
      : battery_(battery), name_(std::move(name)), out_(out) {}

  bool Run();

 private:
  void Problem(const std::string& text) { Add(name_ + ": " + text); }
  void Problem(int line, const std::string& text) {
    Add(name_ + " line " + std::to_string(line) + ": " + text);
  }
  // A problem said once, however many codes or trials repeat it.
  void Add(const std::string& problem) {
    if (std::find(out_.problems.begin(), out_.problems.end(), problem) == out_.problems.end())
      out_.problems.push_back(problem);
  }
  // Each field read notes its line, so that a read that fails names it.
  std::string Line(TextFieldReader& reader) {
    field_line_ = reader.LineNumber();
    return reader.ReadLine();
  }
  std::string Text(TextFieldReader& reader) {
    field_line_ = reader.LineNumber();
    return reader.ReadText();
  }
  double Number(TextFieldReader& reader, const char* what);
  int16_t Integer(TextFieldReader& reader, const char* what);

  void CheckHead(TextFieldReader& reader);
  void CheckTextFile(const std::string& file, size_t max_lines, const char* what);
  void CheckRecord(TextFieldReader& reader, const std::string& record_line, int line, bool practice);
  std::optional<LoadedPictures> Load(const std::string& file, int line, bool interference);
  std::vector<int> ReadSequence(TextFieldReader& reader, const char* what);
  void CheckInstructionLines(TextFieldReader& reader, int count, const char* what);

  const BatteryFiles& battery_;
  std::string name_;
  ControlFileCheck& out_;
  std::optional<LoadedPictures> last_primary_, last_interference_;
  int field_line_ = 1;
};

double ControlChecker::Number(TextFieldReader& reader, const char* what) {
  field_line_ = reader.LineNumber();
  const std::string field = reader.ReadNumberText();
  if (!IsNumberText(field)) {
    // The session would read it as 0 and go on out of step with the record.
    Problem(field_line_, "\"" + field + "\" stands where " + what + " belongs" +
                             (IsRecordLine(field) ? ": a line of the record above is missing" : ""));
    return 0;
  }
  return NumberFromText(field);
}

int16_t ControlChecker::Integer(TextFieldReader& reader, const char* what) {
  const double value = Number(reader, what);
  const double rounded = std::nearbyint(value);
  if (rounded < -32768 || rounded > 32767) throw FatalError("Overflow", name_);
  return static_cast<int16_t>(rounded);
}

std::optional<LoadedPictures> ControlChecker::Load(const std::string& file, int line,
                                                   bool interference) {
  if (file == "STET") {
    std::optional<LoadedPictures>& last = interference ? last_interference_ : last_primary_;
    if (!last) Problem(line, "STET before any pictures were loaded");
    return last;
  }
  const std::optional<std::string> text = battery_.read(file, files::InputKind::Picture);
  if (!text) {
    if (IsRecordLine(file))
      Problem(line, "\"" + file + "\" stands where the picture file belongs: a line of the record above is missing");
    else
      Problem(line, "the picture file " + file + " is missing");
    return std::nullopt;
  }
  try {
    const PictureFile contents =
        ParsePictureFile(*text, file, interference ? PictureUse::Interference : PictureUse::Primary);
    LoadedPictures loaded{file, contents.Width, contents.Height, {}};
    for (const std::vector<int16_t>& words : contents.Pictures)
      loaded.pictures.push_back({words[0] / 2, words[1]});
    if (loaded.pictures.empty()) Problem(line, file + " holds no pictures");
    // A stimulus larger than its file's size crosses the frame that size
    // places; interference pictures are drawn beside it and checked there.
    for (size_t k = 0; k < loaded.pictures.size() && !interference; ++k)
      if (loaded.pictures[k].width > loaded.width || loaded.pictures[k].height > loaded.height)
        Problem(line, file + " picture " + std::to_string(k + 1) + " is larger than the file's size");
    (interference ? last_interference_ : last_primary_) = loaded;
    return loaded;
  } catch (const FatalError& e) {
    Problem(line, e.Error() + ": " + e.Subject());
    return std::nullopt;
  }
}

std::vector<int> ControlChecker::ReadSequence(TextFieldReader& reader, const char* what) {
  std::vector<int> codes;
  for (int code = Integer(reader, what); code != 0; code = Integer(reader, what)) codes.push_back(code);
  return codes;
}

void ControlChecker::CheckInstructionLines(TextFieldReader& reader, int count, const char* what) {
  for (int i = 1; i <= count; ++i) {
    const std::string text = Line(reader);
    if (text.size() > kTaskScreenLine)
      Problem(field_line_, std::string(what) + " line " + std::to_string(i) + " is " +
                               std::to_string(text.size()) + " characters; the task screen shows 39");
  }
}

void ControlChecker::CheckTextFile(const std::string& file, size_t max_lines, const char* what) {
  const std::optional<std::string> text = battery_.read(file, files::InputKind::Text);
  if (!text) {
    Problem("the " + std::string(what) + " " + file + " is missing");
    return;
  }
  if (const int line = FirstUtf8Line(*text))
    out_.problems.push_back(file + " line " + std::to_string(line) +
                            ": written in UTF-8; battery files are in code page 437");
  TextFieldReader reader(*text, file);
  size_t lines = 0;
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    ++lines;
    if (line.size() > 80)
      out_.problems.push_back(file + " line " + std::to_string(lines) + " is wider than the 80-column screen");
  }
  if (lines > max_lines)
    out_.problems.push_back(file + " has " + std::to_string(lines) + " lines; the " + what +
                            " screen shows " + std::to_string(max_lines));
}

void ControlChecker::CheckHead(TextFieldReader& reader) {
  const std::string line1 = Line(reader);
  const size_t equals = line1.find('=');
  const std::string data_dir = TrimBlanks(equals == std::string::npos ? line1 : line1.substr(equals + 1));
  const std::string intro = TrimBlanks(Line(reader)), closing = TrimBlanks(Line(reader)),
                    texts = TrimBlanks(Line(reader));
  const int background = Integer(reader, "the background colour");
  Text(reader);
  // The results file's name is put right behind it.
  if (data_dir.empty() || (data_dir.back() != '\\' && data_dir.back() != '/'))
    Problem(1, "the data directory must end in its separator (DATA\\)");
  else if (battery_.folder_exists && !battery_.folder_exists(data_dir))
    Problem(1, "the data directory " + data_dir + " does not exist in the battery");
  if (background < 0 || background > 7) Problem(5, "the background colour must be 0-7");
  // The introduction sits above two empty lines and the key prompt; the
  // closing text starts at row 11.
  if (out_.texts_checked.insert(UpperAscii(intro)).second) CheckTextFile(intro, 22, "introduction");
  if (out_.texts_checked.insert(UpperAscii(closing)).second) CheckTextFile(closing, 15, "closing");
  if (out_.texts_checked.insert(UpperAscii(texts)).second)
    for (const std::string& problem : CheckBatteryText(battery_, texts)) out_.problems.push_back(problem);
}

void ControlChecker::CheckRecord(TextFieldReader& reader, const std::string& record_line, int line,
                                 bool practice) {
  const std::string kind = UpperAscii(record_line.substr(0, 5));
  const std::string digits = record_line.size() >= 2 ? record_line.substr(record_line.size() - 2) : "";
  const int task = static_cast<int>(NumberFromText(TrimBlanks(digits)));
  const bool simple = kind == "BASIC", interference = kind == "SPECI";
  // The reports score tasks 1-21 as simple or choice tasks by number alone.
  if (digits.size() != 2 || !std::isdigit(static_cast<unsigned char>(digits[1])) ||
      !TaskNumberFitsKind(task, simple))
    Problem(line, "the record line must end in a task number of " + TaskNumbersOfKind(simple) +
                      " for a " + kind + " record");
  if (!practice) out_.task_numbers.insert(task);

  // What decides the longest answer window.
  TaskSpec timing;
  timing.Kind = kind;
  const std::string stop_rule = UpperAscii(TrimBlanks(Line(reader)));
  const int stop_line = field_line_;
  if (simple) {
    if (stop_rule == "FIXED") {
      const int count = Integer(reader, "the trial count");
      if (count < 1 || count > kMaxTrials)
        Problem(field_line_, "the trial count must be 1-" + std::to_string(kMaxTrials) + " (it is " +
                                 std::to_string(count) + ")");
    } else if (stop_rule == "CRITERION") {
      Integer(reader, "a criterion number");
      Integer(reader, "a criterion number");
    } else {
      Problem(stop_line, "a simple task's stop rule is FIXED or CRITERION (it is " + stop_rule + ")");
    }
  } else {
    // Any word but FIXED repeats the sequence until the examiner ends the
    // task: only the word that says so is taken, so that a typo of FIXED
    // does not give an open-ended task.
    if (stop_rule != "FIXED" && stop_rule != "OPEN")
      Problem(stop_line, "a choice task's stop rule is FIXED (the sequence once) or OPEN (repeated until "
                         "the examiner ends the task; it is " + stop_rule + ")");
    timing.ExposureBase = Number(reader, "the exposure");
    const int exposure_line = field_line_;
    timing.ExposureExtra = Number(reader, "the exposure");
    timing.UseCarried = Integer(reader, "the carried-exposure flag");
    // The two parts are added: what is shown (and written) is their sum.
    if (!(timing.ExposureBase + timing.ExposureExtra > 0))
      Problem(exposure_line, "the exposure (the sum of its two parts) must be above 0 ms");
    if (interference) {
      timing.InterferenceLead = Integer(reader, "the interference lead");
      // 0 shows the interference picture with the stimulus.
      if (timing.InterferenceLead < 0) Problem(field_line_, "the interference lead must be 0 ms or more");
      Integer(reader, "the number after the interference lead");
    }
  }
  Line(reader);
  CheckInstructionLines(reader, 6, "instruction");
  CheckInstructionLines(reader, 3, "feedback");
  timing.RandomIsi = Integer(reader, "the interval flag");
  const int isi_line = field_line_;
  timing.IsiMin = Integer(reader, "the shortest interval");
  timing.IsiMax = Integer(reader, "the longest interval");
  if (timing.IsiMin < 0 || timing.IsiMax < timing.IsiMin)
    Problem(isi_line, "the interval bounds must be 0 <= min <= max");
  // Practice runs are not written to the results file.
  const AnswerWindow window = LongestAnswerWindow(timing);
  if (!practice && window.total_ms >= kLongestWindowMs)
    Problem(line, "the longest answer window, " + DescribeAnswerWindow(window) + ", must stay below " +
                      std::to_string(static_cast<int>(kLongestWindowMs)) +
                      " ms for its times to fit the results file; examiner refuses the task");
  const std::string blocks_field = Text(reader);
  const int blocks_line = field_line_;
  const size_t equals = blocks_field.find('=');
  const std::string blocks_number = equals == std::string::npos ? blocks_field : blocks_field.substr(equals + 1);
  const int blocks = static_cast<int>(NumberFromText(blocks_number));
  if (!IsNumberText(TrimBlanks(blocks_number)))
    Problem(blocks_line, "\"" + blocks_field + "\" stands where BLOCKS= belongs");
  else if (blocks < 1)
    Problem(blocks_line, "BLOCKS= must give 1 or more blocks");
  if (simple && blocks > 1 && !(practice && blocks == 2))
    Problem(blocks_line, "a simple task has one block (two only as a practice)");

  // The first block, then (choice tasks) the interference data, then the
  // further blocks; stimuli of a choice task add up over its blocks.
  std::vector<std::pair<std::optional<LoadedPictures>, std::vector<int>>> block_data;
  std::optional<LoadedPictures> primary = Load(UpperAscii(Text(reader)), field_line_, false);
  block_data.push_back({primary, ReadSequence(reader, "a stimulus code")});
  std::optional<LoadedPictures> noise;
  std::vector<int> noise_codes, places;
  bool random_places = false;
  if (interference) {
    const std::string noise_file = UpperAscii(Text(reader));
    noise = Load(noise_file, field_line_, true);
    noise_codes = ReadSequence(reader, "an interference code");
    random_places = UpperAscii(Text(reader)) == "RANDOM";
    if (!random_places) places = ReadSequence(reader, "a place code");
  }
  for (int b = 2; b <= blocks; ++b) {
    const std::string file = UpperAscii(Text(reader));
    std::optional<LoadedPictures> pictures = Load(file, field_line_, false);
    block_data.push_back({pictures, ReadSequence(reader, "a stimulus code")});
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
      const Size& size = pictures->pictures[k];
      const Rect stimulus{x, y, size.width, size.height};
      if (!stimulus.OnScreen()) {
        Problem(where + ": picture " + std::to_string(k + 1) + " of " + pictures->name +
                " does not fit the screen");
      } else if (interference && (x + size.width > layout.frame.right || y + size.height > layout.frame.bottom)) {
        // The frame is sized by the interference file: a larger stimulus
        // crosses it, and drawing it erases the frame's line.
        Problem(where + ": picture " + std::to_string(k + 1) + " of " + pictures->name + " (" +
                std::to_string(size.width) + "x" + std::to_string(size.height) +
                " pixels) crosses the frame that the size of " + placing->name + " (" +
                std::to_string(placing->width) + "x" + std::to_string(placing->height) +
                ") gives; the interference file's size must hold the stimuli");
      }
    }
  }
  if (!noise) return;
  // Each trial's interference picture where that trial draws it: at its
  // place code, or at any place around the stimulus in random mode. The
  // trials count on across the blocks, as the interference codes do.
  auto report = [&](const std::string& text) { Problem(where + ": " + text); };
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

bool ControlChecker::Run() {
  const std::optional<std::string> text = battery_.read(name_, files::InputKind::Text);
  if (!text) {
    out_.problems.push_back(name_ + ": the control file is missing");
    return false;
  }
  if (const int line = FirstUtf8Line(*text))
    Problem(line, "written in UTF-8; battery files are in code page 437");
  TextFieldReader reader(*text, name_);
  try {
    CheckHead(reader);
    bool practice = false;
    while (!reader.AtEnd()) {
      const std::string record_line = Line(reader);
      const int line = field_line_;
      const std::string kind = UpperAscii(record_line.substr(0, 5));
      if (kind == "PAUSE") {
        // A pause at the end is the battery's last screen: nothing to check.
      } else if (kind == "PRACT") {
        practice = true;
        if (reader.AtEnd()) Problem(line, "the file must not end with PRACT");
      } else if (kind == "BASIC" || kind == "COMPL" || kind == "SPECI") {
        CheckRecord(reader, record_line, line, practice);
        practice = false;
      } else {
        Problem(line, "\"" + record_line + "\" is not a record line (PAUSE PRACT BASIC COMPL SPECI)");
        return true;
      }
    }
  } catch (const FatalError& e) {
    // A file named in it that is there but cannot be read is not the
    // control file's fault: the error goes on as its opening would give it.
    if (e.Subject() != name_) throw;
    Problem(field_line_, "the file cannot be read on: " + e.Error());
  }
  return true;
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

// `text` in lines of at most `width` characters, broken at blanks where
// there are any; the lines after the first indented by two.
std::vector<std::string> WrappedLines(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string rest = text;
  std::string indent;
  while (indent.size() + rest.size() > width) {
    const size_t room = width - indent.size();
    size_t cut = rest.rfind(' ', room);
    if (cut == std::string::npos || cut == 0) cut = room;
    lines.push_back(indent + rest.substr(0, cut));
    rest = rest.substr(cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
    indent = "  ";
  }
  lines.push_back(indent + rest);
  return lines;
}

}  // namespace

int FirstUtf8Line(const std::string& bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return 1;
  // UTF-8 only when every byte above 127 is part of a well-formed sequence:
  // code page 437 text has lone letters (0x82 is é) and box lines (0xC4
  // 0xC4) that never are, though a pair of its characters may be one.
  int line = 1, first = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') ++line;
    if (c < 0x80) continue;
    const size_t follow = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (follow == 0 || i + follow >= bytes.size()) return 0;
    for (size_t k = 1; k <= follow; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 0;
    if (first == 0) first = line;
    i += follow;
  }
  return first;
}

bool CheckControlFile(const BatteryFiles& battery, const std::string& name, ControlFileCheck& out) {
  return ControlChecker(battery, name, out).Run();
}

std::vector<std::string> CheckBatteryText(const BatteryFiles& battery, const std::string& name) {
  std::vector<std::string> problems;
  const std::optional<std::string> text = battery.read(name, files::InputKind::Text);
  if (!text) return {name + ": the battery text file is missing"};
  if (const int line = FirstUtf8Line(*text))
    problems.push_back(name + " line " + std::to_string(line) +
                       ": written in UTF-8; battery files are in code page 437");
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

BatteryFiles ExaminerBatteryFiles() {
  BatteryFiles battery;
  battery.read = [](const std::string& name, files::InputKind kind) -> std::optional<std::string> {
    const std::string path = NameToOpen(name);
    if (!files::Exists(path)) return std::nullopt;
    // A file that is there but cannot be read (a folder, a device, one far
    // too large) stops the start with the reason, as its opening would.
    return files::ReadBytesOrFail(path, kind);
  };
  return battery;
}

void RefuseABatteryThatCannotRun(ExaminerState& state) {
  ControlFileCheck check;
  CheckControlFile(ExaminerBatteryFiles(), NameToOpen(state.Switches.ControlFileName), check);
  if (check.problems.empty()) return;
  TextScreen& text = state.pc.Text();
  text.SetMode(80, false);
  text.Color(7, 0);
  text.Cls();
  text.Locate(2, 1);
  text.Color(15, 0);
  text.PrintLine("The battery cannot be given as written; nothing has been recorded:");
  text.Color(7, 0);
  // As many as the screen holds, long ones wrapped at a blank;
  // checkbattery and the message on standard error have them all.
  constexpr int kLastRow = 23;
  int row = 3;
  size_t shown = 0;
  for (; shown < check.problems.size(); ++shown) {
    const std::vector<std::string> lines = WrappedLines(check.problems[shown], 78);
    if (row + static_cast<int>(lines.size()) > kLastRow) break;
    for (const std::string& line : lines) text.PrintLine(line);
    row += static_cast<int>(lines.size());
  }
  if (shown < check.problems.size())
    text.PrintLine("... and " + std::to_string(check.problems.size() - shown) +
                   " more: checkbattery lists them all");
  // In a window the list would close with the program: it stays until a key.
  text.Locate(25, 1);
  text.Print("Press a key to end.");
  WaitForPromptKey(state);
  const size_t more = check.problems.size() - 1;
  FatalExit(state, ExitKind::kError,
            check.problems.front() +
                (more == 0 ? std::string()
                           : " (and " + std::to_string(more) + " more: checkbattery lists them all)"));
}

}  // namespace velkor::examiner
