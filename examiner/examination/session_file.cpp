#include "examiner/examination/session_file.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/errors.hpp"
#include "examiner/examination/build_version.hpp"
#include "examiner/examination/results_file.hpp"
#include "examiner/examination/examiner_state.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"

namespace velkor {
namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    char32_t code = 0, least = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) return false;
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// A JSON string. Text typed on the host arrives as UTF-8; anything else is
// taken as the programs' own code page, so the file is always valid UTF-8.
std::string JsonString(std::string_view text) {
  std::string utf8;
  if (IsUtf8(text)) {
    utf8 = text;
  } else {
    // Only the upper half: control characters are escaped below, not drawn.
    for (char c : text)
      utf8 += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c)
                                                   : Cp437ToUtf8(static_cast<uint8_t>(c));
  }
  std::string out = "\"";
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// The shortest text that reads back as the same double; JSON has no
// infinity or NaN.
std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string JsonBool(bool value) { return value ? "true" : "false"; }

std::string OrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// Every field in file order, with how its value is written: the file and
// the list of its fields come from this one table.
struct Field {
  const char* name;
  std::string (*value)(const SessionRecord&);
};
constexpr Field kFields[] = {
    {"program", [](const SessionRecord& r) { return JsonString(r.Program); }},
    {"version", [](const SessionRecord& r) { return JsonString(r.Version); }},
    {"id", [](const SessionRecord& r) { return JsonString(r.Id); }},
    {"visit", [](const SessionRecord& r) { return JsonString(r.Visit); }},
    {"started", [](const SessionRecord& r) { return JsonString(r.Started); }},
    {"ended", [](const SessionRecord& r) { return OrNull(r.Ended); }},
    {"end", [](const SessionRecord& r) { return JsonString(SessionEndName(r.End)); }},
    {"error", [](const SessionRecord& r) { return OrNull(r.Error); }},
    {"backend", [](const SessionRecord& r) { return JsonString(r.Backend); }},
    {"clock", [](const SessionRecord& r) { return JsonString(r.Clock); }},
    {"time_base", [](const SessionRecord& r) { return JsonString(r.TimeBase); }},
    {"loops_per_ms", [](const SessionRecord& r) { return std::to_string(r.LoopsPerMs); }},
    {"delay_res_ms", [](const SessionRecord& r) { return JsonNumber(r.DelayResMs); }},
    {"key_res_ms", [](const SessionRecord& r) { return JsonNumber(r.KeyResMs); }},
    {"delay_err", [](const SessionRecord& r) { return JsonNumber(r.DelayErr); }},
    {"critical_section_held",
     [](const SessionRecord& r) { return JsonBool(r.CriticalSectionHeld); }},
    {"critical_section_refused",
     [](const SessionRecord& r) { return JsonString(r.CriticalSectionRefused); }},
    {"random_start_state",
     [](const SessionRecord& r) { return std::to_string(r.RandomStartState); }},
    {"command_tail", [](const SessionRecord& r) { return JsonString(r.CommandTail); }},
    {"control_file", [](const SessionRecord& r) { return JsonString(r.ControlFile); }},
    {"results_file", [](const SessionRecord& r) { return JsonString(r.ResultsFile); }},
    {"trials_clocks_apart", [](const SessionRecord& r) { return std::to_string(r.TrialsClocksApart); }},
};

}  // namespace

std::string_view SessionEndName(SessionEnd end) {
  switch (end) {
    case SessionEnd::kRunning: return "running";
    case SessionEnd::kNormal: return "normal";
    case SessionEnd::kAborted: return "aborted";
    case SessionEnd::kError: return "error";
  }
  return "";
}

std::vector<std::string> SessionFileFields() {
  std::vector<std::string> names;
  for (const Field& field : kFields) names.emplace_back(field.name);
  return names;
}

std::string SessionJson(const SessionRecord& record) {
  std::string out = "{\n";
  for (const Field& field : kFields) {
    if (&field != &kFields[0]) out += ",\n";
    out += "  " + JsonString(field.name) + ": " + field.value(record);
  }
  return out + "\n}\n";
}

std::string IsoLocalTime(LocalDate date, double seconds_since_midnight) {
  long seconds = std::lround(std::floor(seconds_since_midnight));
  if (seconds < 0) seconds = 0;
  if (seconds > 86399) seconds = 86399;
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = static_cast<int>(seconds / 3600);
  local.tm_min = static_cast<int>(seconds / 60 % 60);
  local.tm_sec = static_cast<int>(seconds % 60);
  local.tm_isdst = -1;  // the host's rules decide summer time
  std::tm asked = local;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month,
                date.day, asked.tm_hour, asked.tm_min, asked.tm_sec);
  std::string out = text;
  const std::time_t moment = std::mktime(&local);
  if (moment == static_cast<std::time_t>(-1)) return out;
  // The offset is the local clock read as if it were UTC, less the moment.
  std::tm as_utc = local;
  const long offset_minutes = static_cast<long>(timegm(&as_utc) - moment) / 60;
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return out + text;
}

std::string SessionFile::FileName(const std::string& data_directory, const SubjectInfo& subject) {
  return data_directory + ResultsFile::BaseName(subject) + ".session.json";
}

void SessionFile::RefuseExisting(const std::string& data_directory, const SubjectInfo& subject) {
  if (ResultsFile::BaseName(subject) == "DUMMY") return;
  const std::string name = FileName(data_directory, subject);
  if (files::Exists(name)) throw ExaminationExists(name);
}

namespace {

// The longest a record's file can become once it has ended: its end, its
// time and an error of the most bytes kept, each byte escaped at its widest.
size_t LongestEnd(SessionRecord record) {
  record.End = SessionEnd::kRunning;  // "running" and "aborted" are the longest
  record.Ended = "0000-00-00T00:00:00+00:00";
  record.Error.clear();
  return SessionJson(record).size() + 2 + 6 * kSessionErrorBytes;
}

// Blanks after the object (JSON allows them) bring every version to one size.
std::string PaddedTo(std::string json, size_t size) {
  if (json.size() < size) json.insert(json.size() - 1, size - json.size(), ' ');
  return json;
}

std::string Capped(std::string error) {
  if (error.size() > kSessionErrorBytes) error.resize(kSessionErrorBytes);
  return error;
}

}  // namespace

std::string SessionFile::Contents() const { return PaddedTo(SessionJson(record_), size_); }

SessionFile SessionFile::Start(const std::string& data_directory, const SubjectInfo& subject,
                               SessionRecord record) {
  RefuseExisting(data_directory, subject);
  record.End = SessionEnd::kRunning;
  record.Ended.clear();
  record.Error.clear();
  SessionFile file(FileName(data_directory, subject), std::move(record));
  file.size_ = LongestEnd(file.record_);
  if (ResultsFile::BaseName(subject) == "DUMMY") {
    files::WriteFileAtomically(file.name_, file.Contents());
  } else if (!files::WriteNewFileAtomically(file.name_, file.Contents())) {
    throw ExaminationExists(file.name_);
  }
  try {
    file.spare_ = files::SpareFile::Make(file.name_, file.size_);
  } catch (const FatalError&) {
    file.Remove();
    throw;
  }
  return file;
}

void SessionFile::Remove() {
  spare_.reset();
  finished_ = true;
  std::error_code ignored;
  std::filesystem::remove(files::HostPath(name_), ignored);
}

void SessionFile::SetEnding(SessionEnd end, std::string error) {
  ending_ = end;
  ending_error_ = std::move(error);
}

void SessionFile::Finish(std::string ended) {
  if (finished_) return;
  // Marked first: a write that fails here is not tried again on the way out.
  finished_ = true;
  record_.End = ending_;
  record_.Error = ending_ == SessionEnd::kError ? Capped(ending_error_) : std::string();
  record_.Ended = std::move(ended);
  try {
    if (!spare_) throw FatalError("File not open", name_);
    spare_->Replace(Contents());
    spare_.reset();
  } catch (const FatalError& error) {
    spare_.reset();
    // The file in place was written at this size, so overwriting it needs
    // no room either; it says the session did not end as recorded.
    record_.End = SessionEnd::kError;
    record_.Error = Capped(error.what());
    try {
      files::OverwriteInPlace(name_, Contents());
    } catch (const FatalError&) {
      // Nothing more can be written; the first failure is the one to report.
    }
    throw;
  }
}

namespace examiner {
namespace {

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string NowIso(Pc& pc) { return IsoLocalTime(pc.Time().Date(), pc.Time().TimeOfDay()); }

// "Critical section: memory not locked, no real-time scheduling." keeps
// only what was refused.
std::string Refusals(std::string report) {
  constexpr std::string_view kLead = "Critical section: ";
  if (report.rfind(kLead, 0) == 0) report.erase(0, kLead.size());
  if (!report.empty() && report.back() == '.') report.pop_back();
  return report;
}

}  // namespace

void StartExaminationFiles(ExaminerState& state, const SubjectInfo& subject,
                           const ResultsHeadFigures& head) {
  Pc& pc = state.pc;
  JournalSession stamp;
  stamp.Id = subject.Id;
  stamp.Visit = subject.Visit;
  stamp.Started = NowIso(pc);
  stamp.ControlFile = TrimmedRight(state.Switches.ControlFileName);
  stamp.StartNs = pc.Time().MonotonicNs();

  SessionRecord record;
  record.Program = state.DemoMode ? "examdemo" : "examiner";
  record.Version = std::string(BuildVersion());
  record.Id = stamp.Id;
  record.Visit = stamp.Visit;
  record.Started = stamp.Started;
  record.Backend = pc.BackendName();
  record.Clock = pc.Time().Virtual() ? "virtual" : "real";
  record.TimeBase = std::string(pc.Time().TimeBaseName());
  record.LoopsPerMs = state.Clock.LoopsPerMs;
  record.DelayResMs = state.Clock.DelayRes;
  record.KeyResMs = state.Clock.KeyRes;
  record.DelayErr = state.Clock.DelayErr;
  record.CriticalSectionHeld = pc.System().InCriticalSection();
  record.CriticalSectionRefused = Refusals(pc.System().CriticalSectionReport());
  record.RandomStartState = state.Random.State();
  record.CommandTail = state.CommandTailAsTyped;
  record.ControlFile = stamp.ControlFile;
  record.ResultsFile = ResultsFile::BaseName(subject) + ".DAT";

  const std::string& folder = state.Head.DataDirectory;
  ResultsFile::RefuseExisting(folder, subject);
  TrialJournal::RefuseExisting(folder, subject);
  // First: a session file that says "running" is the sign of a session
  // that was killed, whatever else it left.
  state.Session = SessionFile::Start(folder, subject, std::move(record));
  try {
    state.Results = ResultsFile::Create(folder, subject);
    state.Results->WriteHead(subject, head);
    state.Journal = TrialJournal::Create(folder, subject, stamp);
  } catch (const FatalError&) {
    std::error_code ignored;
    if (state.Results) {
      const std::string name = state.Results->Name();
      state.Results.reset();
      std::filesystem::remove(files::HostPath(name), ignored);
    }
    state.Journal.reset();
    state.Session->Remove();
    state.Session.reset();
    throw;
  }
}

void EndSessionAs(ExaminerState& state, SessionEnd end, std::string error) {
  if (state.Session) state.Session->SetEnding(end, std::move(error));
}

void FinishSessionFile(ExaminerState& state) {
  if (state.Session && !state.Session->Finished()) state.Session->Finish(NowIso(state.pc));
}

}  // namespace examiner
}  // namespace velkor
