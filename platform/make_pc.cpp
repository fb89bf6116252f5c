/*
 * Turns environment variables into one running machine. MakePc settles which display to use,
 * gathers the clock, time base and output choices into a PcSettings, and hands that to the window,
 * headless or terminal backend. The display has to be settled first because the default clock
 * depends on it, and the default time base depends on the clock. A value that fails a check ends
 * in BadSetting, which exits with status 2, so the code after the check can count on a valid
 * value.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "platform/headless/headless_pc.hpp"
#include "platform/key_script.hpp"
#include "platform/simulated_subject.hpp"
#include "platform/pc.hpp"
#include "platform/pc_base.hpp"
#include "platform/terminal/terminal_open.hpp"
#include "platform/terminal_text.hpp"
#include "platform/window/window_open.hpp"

namespace velkor {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // getenv gives null for an unset variable, and a std::string must not be built from null. Unset
  // and empty therefore look alike to the callers.
  return value ? value : "";
}

[[noreturn]] void BadSetting(const std::string& program, const std::string& message) {
  // The message may quote a key script's line: each line is shown safe.
  std::string shown;
  // The bound is <= so that an empty message, or the empty piece after a final newline, still gets
  // its pass. With "a\nb" the pieces start at 0 and 2; start then becomes 4, past the size of 3,
  // and the loop ends.
  for (size_t start = 0; start <= message.size();) {
    const size_t end = std::min(message.find('\n', start), message.size());
    if (start > 0) shown += '\n';
    shown += ForTerminal(std::string_view(message).substr(start, end - start));
    start = end + 1;
  }
  std::fprintf(stderr, "%s: %s\n", program.c_str(), shown.c_str());
  std::exit(2);
}

// The value of a variable that must be one of `choices` (or unset).
std::string Choice(const std::string& program, const char* name,
                   std::initializer_list<const char*> choices) {
  std::string value = Env(name);
  if (value.empty()) return value;
  for (const char* choice : choices)
    if (value == choice) return value;
  std::string list;
  for (const char* choice : choices) list += (list.empty() ? "" : ", ") + std::string(choice);
  BadSetting(program, std::string(name) + " must be one of " + list + ", not '" + value + "'");
}

}  // namespace

std::unique_ptr<Pc> MakePc(const std::string& program) {
  std::string display = Choice(program, "VELKOR_DISPLAY", {"window", "terminal", "headless"});
  std::string clock_name = Choice(program, "VELKOR_CLOCK", {"virtual", "real"});
  std::string base_name = Choice(program, "VELKOR_TIMEBASE", {"tick", "fine"});
  std::string exec = Choice(program, "VELKOR_EXEC", {"run", "print", "none"});
  bool fullscreen = Choice(program, "VELKOR_FULLSCREEN", {"0", "1"}) == "1";

  // A simulated subject answers only headless runs.
  if (!Env("VELKOR_SUBJECT").empty()) {
    // Filling in headless here, ahead of the hand-over and window rules below, switches them off,
    // since they act only on an empty display.
    if (display.empty()) display = "headless";
    if (display != "headless") BadSetting(program, "VELKOR_SUBJECT needs VELKOR_DISPLAY=headless");
  }
  // A program handed over to keeps the display of the one before it, so an
  // examination in a window goes on to its report in that window. The
  // launcher's list must stay readable after it ends, which only a
  // terminal does.
  std::string handed = Choice(program, kHandedDisplayVariable, {"window", "terminal", "headless"});
  if (display.empty() && handed == "headless") display = "headless";
  // The examiner gives its tests in a window wherever one can be opened.
  bool want_window = handed.empty() ? program == "examiner"
                                    : handed == "window" && program != "velkor";
  // A window asked for by name is tried without probing, so that its failure can be reported; one
  // that is merely preferred must pass both probes first.
  bool try_window = display == "window" ||
                    (display.empty() && want_window && WindowBackendBuilt() &&
                     WindowDisplayPossible());
  if (display.empty() && !try_window) display = HaveTerminal() ? "terminal" : "headless";

  // This may run twice: the settings own the clock and are given away to the window attempt, so a
  // fallback needs a fresh set, with the defaults of its own display.
  auto make_settings = [&](const std::string& shown_on) {
    std::string clock = clock_name.empty() ? (shown_on == "headless" ? "virtual" : "real") : clock_name;
    // With nothing set, a headless run gets the virtual clock and Tick; VELKOR_CLOCK=real turns
    // that into Fine. An explicit VELKOR_TIMEBASE wins over both.
    TimeBase base = base_name.empty() ? (clock == "virtual" ? TimeBase::Tick : TimeBase::Fine)
                                      : (base_name == "tick" ? TimeBase::Tick : TimeBase::Fine);
    PcSettings settings;
    settings.program = program;
    settings.transcript_path = Env("VELKOR_TRANSCRIPT");
    settings.printer_target = Env("VELKOR_PRINTER");
    settings.exec =
        exec == "print" ? ExecMode::Print : exec == "none" ? ExecMode::None : ExecMode::Run;
    if (clock == "virtual") {
      // The present moment is the start unless VELKOR_NOW is given, in which case ParseMoment
      // fills in `start`.
      StartMoment start = CurrentMoment();
      std::string now = Env("VELKOR_NOW");
      if (!now.empty() && !ParseMoment(now, start))
        BadSetting(program, "VELKOR_NOW must look like 2026-12-22T09:00:00, not '" + now + "'");
      settings.clock = std::make_unique<VirtualClock>(start, base);
    } else {
      // The real clock cannot be set, so the variable is refused rather than ignored. This also
      // stops a terminal run that sets VELKOR_NOW but leaves VELKOR_CLOCK unset.
      if (!Env("VELKOR_NOW").empty()) BadSetting(program, "VELKOR_NOW needs VELKOR_CLOCK=virtual");
      settings.clock = std::make_unique<RealClock>(base);
    }
    return settings;
  };

  if (try_window) {
    std::string problem;
    if (auto pc = OpenWindowPc(make_settings("window"), fullscreen, problem)) return pc;
    // Without an explicit request `display` is still empty here, and the run falls back as if no
    // window had been wanted.
    if (display == "window") BadSetting(program, "VELKOR_DISPLAY=window: " + problem);
    display = HaveTerminal() ? "terminal" : "headless";
  }
  PcSettings settings = make_settings(display);

  if (display == "headless") {
    std::vector<ScriptKey> script;
    std::string keys_path = Env("VELKOR_KEYS");
    if (!keys_path.empty()) {
      std::string problem;
      const std::optional<std::string> text =
          files::ReadHostFile(keys_path, files::InputKind::Text, &problem);
      if (!text) BadSetting(program, "cannot read the key script: " + problem);
      auto parsed = ParseKeyScript(*text);
      if (auto* error = std::get_if<KeyScriptError>(&parsed)) {
        // The newline makes two output lines. BadSetting puts the program name before the first
        // only, so it is repeated here for the second.
        BadSetting(program, "key script " + keys_path + " line " +
                                std::to_string(error->line_number) + ": " + error->line + "\n" +
                                program + ": " + error->problem);
      }
      script = std::move(std::get<std::vector<ScriptKey>>(parsed));
    }
    std::string frames = Env("VELKOR_FRAMES");
    if (!frames.empty()) {
      std::string problem = PrepareFrameFolder(frames);
      if (!problem.empty())
        BadSetting(program, "VELKOR_FRAMES: cannot use " + frames + ": " + problem);
    }
    std::optional<SubjectSettings> subject;
    if (std::string text = Env("VELKOR_SUBJECT"); !text.empty()) {
      std::string problem;
      subject = ParseSubjectSettings(text, problem);
      if (!subject) BadSetting(program, "VELKOR_SUBJECT: " + problem);
    }
    return std::make_unique<HeadlessPc>(std::move(settings), std::move(script), frames, subject);
  }
  return OpenTerminalPc(std::move(settings), program);
}

}  // namespace velkor
