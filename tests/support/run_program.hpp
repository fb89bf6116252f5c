// Runs a built program of the system headless, in a fresh copy of a fixture
// folder, with a key script, and hands back what it did: exit status,
// standard output and error, the transcript and the files in the folder.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velkor::testing {

struct RunOptions {
  std::string program;             // "examiner", "review", "velkor" or a path
  std::vector<std::string> args;
  std::string fixture;             // folder copied as the working folder; "" for an empty one
  std::string keys;                // the key script's text
  std::map<std::string, std::string> env;    // more VELKOR_* settings (or overrides)
  std::map<std::string, std::string> files;  // extra files written into the folder first
  // Called with the working folder once those are in, before the program
  // starts: for what files cannot be (links, FIFOs, folders in place of files).
  std::function<void(const std::string& dir)> prepare;
  int timeout_seconds = 60;        // the run is killed after this (a hang is a failure)
  // Asked every few milliseconds with the working folder while the program
  // runs; true kills it (SIGKILL), as a crash or a pulled plug would.
  std::function<bool(const std::string& dir)> kill_when;
};

struct RunResult {
  int status = -1;        // exit status; 128 + signal when killed by one
  bool timed_out = false;
  std::string out, err;   // standard output and error
  std::string transcript;
  std::string dir;        // the working folder, kept until the result is destroyed
  std::string root;       // its parent, holding the key script and transcript

  // The screens of the transcript, each its heading and 25 lines.
  struct Screen {
    std::string reason;
    std::vector<std::string> lines;
  };
  std::vector<Screen> Screens() const;
  const Screen& LastScreen() const;
  // A file of the working folder ("" when it does not exist); relative path.
  std::string File(const std::string& relative) const;
  bool Has(const std::string& relative) const;
  // Every file of the working folder, by relative path.
  std::map<std::string, std::string> Files() const;

  RunResult() = default;
  RunResult(RunResult&&) noexcept;
  RunResult& operator=(RunResult&&) noexcept;
  ~RunResult();
};

RunResult RunProgram(const RunOptions& options);

// A text split at its line ends, CR LF or LF, the ends dropped.
std::vector<std::string> TextLines(const std::string& text);

// A folder under the source tree's tests/ ("fixtures/launcher/none").
std::string FixturePath(const std::string& relative);

// The daily state file a session earlier today (the real date) left, with
// the file names of the examiner's minimal and form fixtures (rtstate.dat,
// control.rt, ...): a start on the real clock after it has no timing
// self-test.
std::string SavedStateOfToday();

}  // namespace velkor::testing
