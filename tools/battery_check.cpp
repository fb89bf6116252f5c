/*
 * Collects the problems of a battery folder as a list of texts, going on to the next step where it
 * can instead of stopping at the first problem. The whole-battery check reads rt.cnf for the name
 * of the norms file, then the start-up command files for the control files they start, then the
 * logos and the norms. Control files go through CheckInto, which hands the task numbers and
 * checked texts from one to the next by way of the shared BatteryCheck. The norms step reads those
 * task numbers, so it must come after the command files.
 */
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
#include "examiner/startup/battery_check.hpp"
#include "examiner/tasks/task_limits.hpp"
#include "platform/files.hpp"
#include "tools/picture_maker.hpp"

namespace velkor::tools {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 320, kScreenHeight = 200;

// The file of `dir` named `name` in any case of letters, as examiner finds it.
std::optional<fs::path> FindFile(const std::string& dir, const std::string& name) {
  // The name is resolved one folder at a time, so "Data\List.txt" first settles "Data" under `dir`
  // and then looks for "List.txt" inside it. Empty parts are skipped: a leading slash still stays
  // under `dir`, and an empty name gives `dir` itself.
  std::string wanted = TrimBlanks(name);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  fs::path path = dir;
  std::istringstream parts(wanted);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    std::error_code ec;
    // An exact match wins over one that differs in case; the folder is scanned only when there is
    // none.
    if (fs::exists(path / part, ec)) {
      path /= part;
      continue;
    }
    bool found = false;
    // With `ec` given, a folder that can't be opened yields an empty range, so the part counts as
    // not found.
    for (const auto& entry : fs::directory_iterator(path, ec)) {
      if (UpperAscii(entry.path().filename().string()) == UpperAscii(part)) {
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

// In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// std::round would give 3 for the first and shift the width classes and logo places worked out
// below.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

struct Rect {
  int x, y, width, height;
  // The right and bottom edges are exclusive, so x 0 with width 320 still fits.
  bool OnScreen() const {
    return x >= 0 && y >= 0 && x + width <= kScreenWidth && y + height <= kScreenHeight;
  }
};

// The battery in `dir`, its files found as examiner finds them there.
examiner::BatteryFiles FilesOf(const std::string& dir) {
  examiner::BatteryFiles battery;
  // `dir` is captured by copy, so the returned callbacks stay valid after the caller's string is
  // gone.
  battery.read = [dir](const std::string& name, files::InputKind kind) -> std::optional<std::string> {
    const std::optional<fs::path> path = FindFile(dir, name);
    if (!path) return std::nullopt;
    return files::ReadHostFile(path->string(), kind);
  };
  battery.folder_exists = [dir](const std::string& folder) {
    const std::optional<fs::path> path = FindFile(dir, folder);
    std::error_code error;
    return path && fs::is_directory(*path, error);
  };
  return battery;
}

// Checks the control file into `out`, with the texts and task numbers the
// control files of one battery share.
void CheckInto(const std::string& dir, const std::string& control_name, BatteryCheck& out) {
  examiner::ControlFileCheck check;
  // Seeded with what earlier control files gathered, since the sets are moved back over those in
  // `out` at the end.
  check.task_numbers = out.task_numbers;
  check.texts_checked = out.texts_checked;
  // Problems are kept whatever the result, but the name is listed only on true. CheckBattery uses
  // that list to skip repeats and to tell whether anything was started.
  if (examiner::CheckControlFile(FilesOf(dir), control_name, check)) out.control_files.push_back(control_name);
  out.problems.insert(out.problems.end(), check.problems.begin(), check.problems.end());
  out.task_numbers = std::move(check.task_numbers);
  out.texts_checked = std::move(check.texts_checked);
}

}  // namespace

std::vector<std::string> CheckBatteryText(const std::string& dir, const std::string& name) {
  return examiner::CheckBatteryText(FilesOf(dir), name);
}

std::string ControlFileOfCommand(const std::string& command_text) {
  std::istringstream lines(command_text);
  std::string line;
  while (std::getline(lines, line)) {
    // Splitting on whitespace also drops a carriage return left at the end of a line.
    std::istringstream words(line);
    std::string word;
    bool after_examiner = false;
    // Set afresh for each line, so the default holds only for a line that runs examiner without
    // naming a control file.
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
      // Words without a slash are passed over. For "./examiner /nv /site 3 /demo.rt", /nv is a
      // known switch, /site swallows the 3, and "demo.rt" is the result. With several unknown
      // switches the last one wins.
      if (word.empty() || word[0] != '/') continue;
      const std::string sw = UpperAscii(word.substr(1));
      static const char* const kOwn[] = {"DEBUG", "RATE", "NV", "NM", "P", "FEED", "NOVGA", "NWW"};
      if (std::find(std::begin(kOwn), std::end(kOwn), sw) != std::end(kOwn)) continue;
      if (sw == "SITE") {
        skip_number = true;
        continue;
      }
      // Taken from `word`, not `sw`, to keep the letters as they were typed.
      control = word.substr(1);
    }
    // The first line that runs examiner decides; later ones are not read.
    if (after_examiner) return control;
  }
  return {};
}

BatteryCheck CheckControlFile(const std::string& dir, const std::string& control_name) {
  BatteryCheck out;
  CheckInto(dir, control_name, out);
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
    // An unreadable file is treated as empty text, here and for the command files and logos below.
    TextFieldReader reader(ReadFile(*path).value_or(""), "rt.cnf");
    try {
      for (int line = 1; line <= 3; ++line)
        if (TrimBlanks(reader.ReadLine()).empty())
          problem("rt.cnf line " + std::to_string(line) + " is empty");
      norms_name = TrimBlanks(reader.ReadLine());
      // The values are dropped; the reads matter only for the FatalError they may raise. By then
      // `norms_name` is set, so the norms are still checked after such an error.
      reader.ReadText();
      reader.ReadInt16();
    } catch (const FatalError& e) {
      problem(std::string("rt.cnf: ") + e.what() + " before its five lines");
    }
  }

  // The start-up command files of the English row and what they start.
  static constexpr const char* kCommands[] = {"rtdemo.bat", "rt.bat", "artdemo.bat", "art.bat", "mini.bat"};
  for (const char* command : kCommands) {
    const std::optional<fs::path> path = FindFile(dir, command);
    // A missing command file is no problem in itself; only having none that leads to a checked
    // control file is reported, after the loop.
    if (!path) continue;
    struct stat info {};
    // Tests the owner's execute bit. A file without it is still read, so its control file gets
    // checked too.
    if (stat(path->string().c_str(), &info) != 0 || !(info.st_mode & S_IXUSR))
      problem(std::string(command) + " is not executable");
    const std::string control = ControlFileOfCommand(ReadFile(*path).value_or(""));
    if (control.empty()) {
      problem(std::string(command) + " does not start examiner");
      continue;
    }
    // Several command files may start the same control file, which is then checked once.
    if (std::find(out.control_files.begin(), out.control_files.end(), control) != out.control_files.end())
      continue;
    CheckInto(dir, control, out);
  }
  if (out.control_files.empty()) {
    std::error_code ignored;
    std::string names;
    for (const char* command : kCommands) names += std::string(names.empty() ? "" : ", ") + command;
    problem("no start-up command file (" + names + ") in " +
            fs::absolute(dir, ignored).lexically_normal().string() +
            " starts a control file: is it a battery folder?");
  }

  // The logo files time the drawing of each width class at start-up.
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "logo" + std::to_string(i) + ".rtn";
    const std::optional<fs::path> path = FindFile(dir, name);
    if (!path) {
      problem(name + " is missing");
      continue;
    }
    // Inside the loop, so a picture file that can't be read ends the check of that logo only.
    try {
      const PictureFileContents logo = ReadPictureFile(ReadFile(*path).value_or(""), name);
      // Width 33 gives 36 / 18 = 2. Widths 24 (1.5) and 42 (2.5) both round to the even 2, so
      // class 2 spans 24 to 42 and class 3 starts at 43.
      const int size_class = RoundHalfEven((logo.width + 3) / 18.0);
      if (size_class != i)
        problem(name + " is " + std::to_string(logo.width) + " pixels wide, width class " +
                std::to_string(size_class) + " rather than " + std::to_string(i));
      if (logo.pictures.size() < 4) problem(name + " needs the 4 pictures the timing draws");
      // Centred on the 320 by 200 screen. An odd size lands on a half: width 33 gives 143.5,
      // rounded to 144, and width 35 gives 142.5, rounded to 142.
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
          // review gives the battery's own tasks no norms, whatever the file holds.
          if (task > examiner::kLastStandardTask) continue;
          // Must come before the Entry calls, which would otherwise ask for a task beyond the
          // file's count.
          if (task > norms.TaskCount()) {
            problem(norms_name + " has no norms for task " + std::to_string(task));
            continue;
          }
          // Four age bands by four education bands, each gap reported separately, so one task can
          // add up to 16 problems. An sd of zero or less counts as no norm.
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
