#include "examiner/session/subject_form.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/compiler_faults.hpp"
#include "common/text_fields.hpp"
#include "examiner/startup/configuration.hpp"
#include "examiner/examination/screens.hpp"
#include "examiner/examination/session_end.hpp"
#include "platform/files.hpp"
#include "platform/key_names.hpp"

namespace velkor::examiner {
namespace {

constexpr char kHorizontalLine = '\xC4';
constexpr char kCornerUpRight = '\xC0';

enum class Rule { Free, Age, Gender, Ethnicity, Education, Vision, Hand, Allergies };

// Ties a place on the screen to a SubjectInfo member and its rule. Value is a pointer to member,
// so one loop can edit the whole table.
struct FormField {
  int Row, Column, Width;
  std::string SubjectInfo::*Value;
  Rule Check;
};

constexpr int kIdRow = 12, kIdColumn = 9, kIdWidth = 5;
constexpr int kVisitRow = 12, kVisitColumn = 23, kVisitWidth = 3;

// The fields after the visit, in the order the form cycles through them.
const std::array<FormField, 11> kCycle = {{
    {12, 45, 3, &SubjectInfo::Age, Rule::Age},
    {13, 54, 1, &SubjectInfo::Gender, Rule::Gender},
    {14, 51, 1, &SubjectInfo::Ethnicity, Rule::Ethnicity},
    {15, 33, 2, &SubjectInfo::Education, Rule::Education},
    {16, 39, 1, &SubjectInfo::Vision, Rule::Vision},
    {17, 42, 1, &SubjectInfo::WritingHand, Rule::Hand},
    {18, 27, 1, &SubjectInfo::Allergies, Rule::Allergies},
    {19, 17, 30, &SubjectInfo::Occupation, Rule::Free},
    {21, 21, 58, &SubjectInfo::MedicalRecord, Rule::Free},
    {22, 16, 63, &SubjectInfo::Diagnoses, Rule::Free},
    {23, 17, 62, &SubjectInfo::Notes, Rule::Free},
}};

struct Prompt {
  int Row, Column;
  const char* Text;
};
const std::array<Prompt, 18> kPrompts = {{
    {12, 5, "ID #"},
    {12, 16, "Visit #"},
    {12, 40, "Age:"},
    {13, 40, "Gender (M/F):"},
    {14, 40, "Ethnicity:        1=Asian"},
    {15, 58, "2=African-American"},
    {16, 58, "3=Hispanic/Latino"},
    {17, 58, "4=American Indian"},
    {18, 58, "5=White (not Hispanic)"},
    {19, 58, "6=Other"},
    {15, 5, "Years of Education (01-30):"},
    {16, 5, "Normal or Corrected vision (N/C)?"},
    {17, 5, "Hand usually used for writing (R/L):"},
    {18, 5, "Any Allergies (Y/N)?"},
    {19, 5, "Occupation:"},
    {21, 5, "Med Rec #/Name:"},
    {22, 5, "Diagnoses:"},
    {23, 5, "Misc Notes:"},
}};

// Packs background and foreground into one byte, four bits each: 15 on 6 gives 0x6F. The masks
// keep a larger number from spilling into the other half.
uint8_t AttributeOf(const ExaminerState& state, int foreground) {
  return static_cast<uint8_t>(((state.BackgroundColour & 0x0F) << 4) | (foreground & 0x0F));
}

// Text on one row of the form, cut at the right edge: a long battery text
// must neither wrap into the fields below nor scroll the form.
void Put(ExaminerState& state, int row, int column, std::string_view text, int foreground = 7) {
  TextScreen& screen = state.pc.Text();
  const int columns = screen.Columns();
  column = std::clamp(column, 1, columns);
  // Counts both end columns: from column 76 of 80, five characters fit.
  text = text.substr(0, std::min<size_t>(text.size(), static_cast<size_t>(columns - column + 1)));
  WriteScreenText(screen, text, row, column, 0, AttributeOf(state, foreground));
}

void Blank(ExaminerState& state, int row, int column, int count) {
  // A negative count would turn into a huge size_t, so it is raised to 0.
  Put(state, row, column, std::string(static_cast<size_t>(std::max(count, 0)), ' '));
}

void Tone(ExaminerState& state) { state.pc.Sound().Tone(1000, 1); }

// Removes blanks only, at both ends; text of nothing but blanks becomes empty.
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The numeric value the old form took of a field: leading blanks, a sign,
// then digits up to the first other character; 0 when there are none.
long ValueOf(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  long value = 0;
  // The limit stops the loop before the value can overflow: "123456789" ends as 123456, well above
  // the ranges tested here.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// Empty text passes, so the field may be left blank.
bool OneOf(const std::string& text, const char* allowed) {
  return text.empty() || (text.size() == 1 && std::string_view(allowed).find(text[0]) !=
                                                  std::string_view::npos);
}

// Age and education also name the norm group and go into the
// comma-separated HandOffFile: digits only.
bool Passes(Rule rule, const std::string& text) {
  switch (rule) {
    case Rule::Free:
      return true;
    case Rule::Age:
      // IsDigits refuses signs and blanks that ValueOf would accept: "05" passes as 5, while "+5"
      // and "4" do not.
      return text.empty() || (IsDigits(text) && ValueOf(text) >= 5 && ValueOf(text) <= 99);
    case Rule::Education:
      return text.empty() || (IsDigits(text) && ValueOf(text) >= 1 && ValueOf(text) <= 30);
    case Rule::Ethnicity:
      return text.empty() || ValueOf(text) <= 6;
    case Rule::Gender:
      return OneOf(text, "MF");
    case Rule::Vision:
      return OneOf(text, "NC");
    case Rule::Hand:
      return OneOf(text, "RL");
    case Rule::Allergies:
      return OneOf(text, "YN");
  }
  return true;
}

// What a field takes, shown when a value breaks its rule: a tone alone
// leaves the examiner guessing why Esc does not end the form.
const char* RuleText(Rule rule) {
  switch (rule) {
    case Rule::Free: break;
    case Rule::Age: return "Age: 5 to 99 years, or leave it empty";
    case Rule::Education: return "Years of education: 1 to 30, or leave it empty";
    case Rule::Ethnicity: return "Ethnicity: a number from 0 to 6, or leave it empty";
    case Rule::Gender: return "Gender: M or F, or leave it empty";
    case Rule::Vision: return "Vision: N (normal) or C (corrected), or leave it empty";
    case Rule::Hand: return "Hand: R or L, or leave it empty";
    case Rule::Allergies: return "Allergies: Y or N, or leave it empty";
  }
  return "";
}

// Gives exactly width characters, so drawing the result covers whatever the field showed before.
std::string Padded(std::string_view text, int width) {
  std::string padded(text.substr(0, static_cast<size_t>(width)));
  padded.resize(static_cast<size_t>(width), ' ');
  return padded;
}

// Shows the field, edits it, shows the upper-cased result; Alt-X leaves the
// program from here.
FieldEditResult EditAndShowField(ExaminerState& state, int row, int column, int width,
                                 std::string_view start) {
  const FieldPlace place = FormFieldPlace(state, row, column, width);
  TextScreen& screen = state.pc.Text();
  WriteScreenText(screen, Padded(start, width), row, column, 0, place.Attribute);
  FieldEditResult result = EditField(state.pc, Padded(start, width), place);
  result.Text = UpperAscii(result.Text);
  WriteScreenText(screen, Padded(result.Text, width), row, column, 0, place.Attribute);
  if (result.Key == keys::kAltX) AbortFromForm(state);
  return result;
}

void ShowPrompts(ExaminerState& state, int from_row, int to_row) {
  for (const Prompt& prompt : kPrompts)
    if (prompt.Row >= from_row && prompt.Row <= to_row) Put(state, prompt.Row, prompt.Column, prompt.Text);
}

// Rows 13 and 14 hold the ID messages at the left and prompts at the right;
// a message long enough to reach the prompts must not leave them damaged.
void ClearMessageRows(ExaminerState& state, int last_row) {
  for (int row = 13; row <= last_row; ++row) Blank(state, row, 1, 80);
  ShowPrompts(state, 13, last_row);
}

// Row 24 holds the examiner's messages about the ID and the visit.
constexpr int kMessageRow = 24, kMessageColumn = 5, kMessageWidth = 73;

void ClearMessage(ExaminerState& state) { Blank(state, kMessageRow, kMessageColumn, kMessageWidth); }

// An ID or visit that cannot name a file: the tone, and what is wrong with
// it, until the field is entered again.
void RefuseName(ExaminerState& state, std::string_view field, std::string_view text) {
  Tone(state);
  const auto bad = std::find_if_not(text.begin(), text.end(), [](char c) {
    return IsNameText(std::string_view(&c, 1));
  });
  std::string why;
  if (bad == text.end()) {
    why = std::string(field) + " is needed";
  } else {
    VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
    why = std::string(field) + " may hold letters, digits and _ only, not " +
          (*bad == ' ' ? std::string("a blank") : "\"" + std::string(1, *bad) + "\"");
    VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
  }
  Put(state, kMessageRow, kMessageColumn, why, 15);
}

// A binary search: the list must be sorted and in capitals, as ListResultsFiles delivers it.
bool Listed(const std::vector<std::string>& listed, const std::string& name) {
  return std::binary_search(listed.begin(), listed.end(), name);
}

// Whether an examination of that ID and visit has any of its files in the
// data folder already, in any case of letters: the listing may be old by
// now, and an existing examination is never replaced.
bool VisitTaken(const ExaminerState& state, const std::vector<std::string>& listed,
                const std::string& id, const std::string& visit) {
  const std::string base = id + "-" + visit.substr(0, 2);
  if (Listed(listed, base + ".DAT")) return true;
  for (const char* suffix : {".DAT", ".session.json", ".trials.csv"})
    if (files::Exists(state.Head.DataDirectory + base + suffix)) return true;
  return false;
}

// The smallest visit 1, 2, ... of which no file is there (those below the
// first one not listed are all listed).
std::string FreeVisit(const ExaminerState& state, const std::vector<std::string>& listed,
                      const std::string& id) {
  for (int n = std::stoi(SuggestedVisit(id, listed));; ++n)
    if (!VisitTaken(state, listed, id, std::to_string(n))) return std::to_string(n);
}

// The visit of the ID, edited from `start` until one is accepted (true) or
// Esc is pressed (false).
bool EnterVisit(ExaminerState& state, const std::string& id, const std::vector<std::string>& listed,
                std::string start, SubjectInfo& subject) {
  for (;;) {
    const FieldEditResult edit = EditAndShowField(state, kVisitRow, kVisitColumn, kVisitWidth, start);
    ClearMessage(state);
    if (edit.Key == keys::kEsc) return false;
    const std::string visit = Trim(edit.Text);
    if (!IsNameText(visit)) {
      RefuseName(state, "A visit", visit);
      start.clear();
      continue;
    }
    if (VisitTaken(state, listed, id, visit)) {
      Tone(state);
      Put(state, kMessageRow, kMessageColumn,
          "Visit Number Already Exists -- Press a key to continue ...", 15);
      WaitForPromptKey(state);
      ClearMessage(state);
      Blank(state, kVisitRow, kVisitColumn, kVisitWidth);
      start.clear();
      continue;
    }
    subject.Id = id;
    subject.Visit = visit;
    return true;
  }
}

// Step by step: the ID (twice) and the visit. Returns false when the ID was
// left empty (no visit then).
bool EnterIdAndVisit(ExaminerState& state, const std::vector<std::string>& listed,
                     SubjectInfo& subject) {
  for (;;) {
    std::string id;
    for (std::string start;;) {
      id = EditAndShowField(state, kIdRow, kIdColumn, kIdWidth, start).Text;
      ClearMessage(state);
      if (Trim(id).empty()) {
        subject.Id = "DUMMY";
        subject.NoId = true;
        return false;
      }
      if (IsNameText(id)) break;
      // Cleared for retyping: typing over a refused text would mix the two.
      RefuseName(state, "An ID", id);
      start.clear();
    }

    std::string verify = std::string{kCornerUpRight, kHorizontalLine, kHorizontalLine, ' '} +
                         state.BatteryText(33);
    Put(state, 13, 9, verify, 15);
    const std::string second = EditAndShowField(state, kIdRow, kIdColumn, kIdWidth, "-----").Text;
    std::string expected = id;
    expected.resize(kIdWidth, '-');
    if (second != expected) {
      Tone(state);
      // Over the request to type it again, which may be the longer text.
      Blank(state, 13, 13, static_cast<int>(verify.size()) - 4);
      Put(state, 13, 13, state.BatteryText(30), 15);
      Put(state, 14, 13, state.BatteryText(29), 15);
      WaitForPromptKey(state);
      ClearMessageRows(state, 14);
      continue;
    }
    ClearMessageRows(state, 13);

    if (EnterVisit(state, id, listed, FreeVisit(state, listed, id), subject)) return true;
    Tone(state);
    Blank(state, kVisitRow, kVisitColumn, kVisitWidth);
  }
}

// The data folder named in the control file cannot be listed or take the
// results: the examiner reads why, and the session ends before the form.
[[noreturn]] void BadDataDirectory(ExaminerState& state, const std::string& reason) {
  TextScreen& text = state.pc.Text();
  text.Cls();
  constexpr char kBadDirectory[] = "DATA DRIVE incorrectly specified in first line of CONTROL.RT";
  text.PrintLine(kBadDirectory);
  text.PrintLine(reason.substr(0, 79));
  text.NewLine();
  text.PrintLine(state.BatteryText(12));
  WaitForPromptKey(state);
  // No results file and no hand-over: the review program would show the
  // previous subject's results as if they were this session's.
  FatalExit(state, ExitKind::kError, std::string(kBadDirectory) + ": " + reason);
}

}  // namespace

FieldPlace FormFieldPlace(const ExaminerState& state, int row, int column, int width) {
  FieldPlace place;
  place.Row = row;
  place.Column = column;
  place.Width = width;
  place.Page = 0;
  place.Attribute = AttributeOf(state, 15);
  place.Fill = ' ';
  // Only the demonstration gets an idle limit; otherwise the field's IdleSeconds keeps its
  // default.
  if (state.DemoMode) place.IdleSeconds = kDemoWaitSeconds;
  return place;
}

// The text becomes part of a file name, so dots, slashes, blanks and the dash that separates ID
// from visit are refused, as is empty text.
bool IsNameText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Finds the lowest number not in use, filling gaps: with visits 1 and 3 listed it suggests 2. The
// list is finite, so the loop ends.
std::string SuggestedVisit(const std::string& id, const std::vector<std::string>& listed) {
  for (int n = 1;; ++n) {
    std::string visit = std::to_string(n);
    if (!Listed(listed, id + "-" + visit + ".DAT")) return visit;
  }
}

std::optional<std::vector<std::string>> ListResultsFiles(const std::string& data_directory,
                                                         std::string& reason) {
  const files::SearchResult found = files::Search(data_directory + "*.dat");
  std::vector<std::string> names;
  if (found.status == files::SearchStatus::Failed) {
    reason = found.message + ": " + data_directory;
    return std::nullopt;
  }
  for (const files::DirEntry& entry : found.entries) names.push_back(UpperAscii(entry.name));
  std::sort(names.begin(), names.end());
  return names;
}

SubjectInfo EnterSubjectInfo(ExaminerState& state, const std::vector<std::string>& listed) {
  TextScreen& text = state.pc.Text();
  text.ShowCursor(false);
  Put(state, 10, 1, std::string(79, kHorizontalLine));
  ShowPrompts(state, 1, 25);
  state.pc.Keys().Flush();
  Put(state, 25, 5, "Press Alt-X to return to DOS");

  SubjectInfo subject;
  EnterIdAndVisit(state, listed, subject);

  const std::string& prompt = state.BatteryText(32);
  Put(state, 25, 5,
      prompt + " (or Alt-X to return to DOS)" +
          std::string(static_cast<size_t>(std::max<int>(0, 44 - static_cast<int>(prompt.size()))), ' '));

  for (size_t index = 0;; index = (index + 1) % kCycle.size()) {
    const FormField& field = kCycle[index];
    std::string& value = subject.*field.Value;
    for (;;) {
      const FieldEditResult edit = EditAndShowField(state, field.Row, field.Column, field.Width, value);
      value = edit.Text;
      if (Passes(field.Check, value)) {
        ClearMessage(state);
        if (edit.Key == keys::kEsc) return subject;
        break;
      }
      // A value that breaks its rule is never kept, not even on Esc; it is
      // cleared for retyping, as typing over it would mix the two.
      Tone(state);
      ClearMessage(state);
      Put(state, kMessageRow, kMessageColumn, RuleText(field.Check), 15);
      value.clear();
    }
  }
}

void RetakeVisit(ExaminerState& state, SubjectInfo& subject) {
  ShowTitleScreen(state);
  state.pc.Text().ShowCursor(false);
  Put(state, 10, 1, std::string(79, kHorizontalLine));
  ShowPrompts(state, 1, 25);
  Put(state, kIdRow, kIdColumn, subject.Id, 15);
  Put(state, kVisitRow, kVisitColumn, subject.Visit, 15);
  std::string reason;
  const std::vector<std::string> listed =
      ListResultsFiles(state.Head.DataDirectory, reason).value_or(std::vector<std::string>());
  const std::string next = FreeVisit(state, listed, subject.Id);
  Tone(state);
  Put(state, kMessageRow, kMessageColumn,
      "Visit Number Already Exists -- Press a key to continue ...", 15);
  WaitForPromptKey(state);
  ClearMessage(state);
  // The ID and the rest of the form stand; Esc offers the free visit again.
  while (!EnterVisit(state, subject.Id, listed, next, subject)) Tone(state);
}

SubjectInfo RunSubjectForm(ExaminerState& state) {
  ShowTitleScreen(state);
  ReadControlHead(state);
  // Said before the form is typed, not after it: a folder that is missing
  // or takes no new file (read-only) cannot hold the results.
  if (const std::optional<std::string> refused = files::FolderRefusesNewFiles(state.Head.DataDirectory))
    BadDataDirectory(state, *refused);
  // What a killed examiner left half made, this one's or another station's.
  files::RemoveStaleTemporaries(state.Head.DataDirectory,
                                {".session.json", ".DAT", ".trials.csv", ".DAT.CTL"});
  std::string reason;
  const std::optional<std::vector<std::string>> listed =
      ListResultsFiles(state.Head.DataDirectory, reason);
  if (!listed) BadDataDirectory(state, reason);
  return EnterSubjectInfo(state, *listed);
}

}  // namespace velkor::examiner
