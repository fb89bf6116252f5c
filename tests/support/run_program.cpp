/*
 * Builds a throwaway folder, runs one program in it as a child process and collects what it left
 * behind. RunProgram fills the folder, composes the environment, forks, polls until the child ends
 * or is killed, then reads its output files into a RunResult. That result owns the folder: its
 * methods read the files lazily from disk, so they work only while it lives, and its destructor
 * deletes them. The remaining functions find fixtures, split text and supply a ready-made state
 * file.
 */
#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace velkor::testing {
namespace fs = std::filesystem;
namespace {

// A file that cannot be opened reads as "", so a program that wrote no transcript gives an empty
// one instead of an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A name with a slash is taken as it stands. If relative, it is resolved by execve after the
// child's chdir, so from the working folder. A bare name is looked up in the two build folders in
// order.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  for (const char* dir : {VELKOR_BIN_DIR, VELKOR_TEST_BIN_DIR}) {
    fs::path candidate = fs::path(dir) / program;
    if (fs::exists(candidate)) return candidate.string();
  }
  throw std::runtime_error("program not built: " + program);
}

}  // namespace

std::string FixturePath(const std::string& relative) {
  return (fs::path(VELKOR_SOURCE_DIR) / "tests" / relative).string();
}

RunResult::RunResult(RunResult&&) noexcept = default;
RunResult& RunResult::operator=(RunResult&&) noexcept = default;

// An empty root means no folder was made. The error_code overload keeps a failed removal from
// throwing out of the destructor.
RunResult::~RunResult() {
  if (!root.empty() && std::getenv("VELKOR_KEEP_TEST_DIRS") == nullptr) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

std::vector<RunResult::Screen> RunResult::Screens() const {
  std::vector<Screen> screens;
  std::istringstream in(transcript);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("--- screen ", 0) == 0 && line.size() > 4 &&
        line.compare(line.size() - 4, 4, " ---") == 0) {
      Screen screen;
      auto colon = line.find(": ");
      // For "--- screen 3: key ---" the colon is at 12 and the size 21, so this takes 21 - 4 - 12
      // - 2 = 3 characters from 14: "key".
      screen.reason = colon == std::string::npos ? "" : line.substr(colon + 2, line.size() - 4 - colon - 2);
      // The rows are consumed here unexamined, so one that looks like a heading starts no new
      // screen. A transcript cut short gives fewer than 25.
      for (int i = 0; i < 25 && std::getline(in, line); ++i) screen.lines.push_back(line);
      screens.push_back(std::move(screen));
    }
  }
  return screens;
}

const RunResult::Screen& RunResult::LastScreen() const {
  // Keeps the returned reference alive after the call, but only until the next LastScreen on this
  // thread, whichever result it is asked of.
  static thread_local std::vector<Screen> screens;
  screens = Screens();
  if (screens.empty()) throw std::runtime_error("the transcript has no screen");
  return screens.back();
}

std::string RunResult::File(const std::string& relative) const {
  return ReadAll(fs::path(dir) / relative);
}

bool RunResult::Has(const std::string& relative) const { return fs::exists(fs::path(dir) / relative); }

std::map<std::string, std::string> RunResult::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = ReadAll(entry.path());
  return files;
}

RunResult RunProgram(const RunOptions& options) {
  RunResult result;
  std::string pattern = (fs::temp_directory_path() / "velkor-run-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Set as soon as the folder exists, so that a throw further down still removes it through the
  // destructor.
  result.root = pattern;
  // One level below root, so the key script and captured output never appear among Files().
  result.dir = (fs::path(result.root) / "work").string();
  fs::create_directories(result.dir);
  if (!options.fixture.empty())
    fs::copy(options.fixture, result.dir, fs::copy_options::recursive);
  for (const auto& [name, text] : options.files) WriteAll(fs::path(result.dir) / name, text);
  if (options.prepare) options.prepare(result.dir);
  fs::path keys = fs::path(result.root) / "keys.txt";
  fs::path transcript = fs::path(result.root) / "transcript.txt";
  fs::path out = fs::path(result.root) / "stdout.txt";
  fs::path err = fs::path(result.root) / "stderr.txt";
  WriteAll(keys, options.keys);

  // The child's environment: ours without any VELKOR_ setting, then the run's.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq == std::string::npos || entry.rfind("VELKOR_", 0) == 0) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["VELKOR_DISPLAY"] = "headless";
  env["VELKOR_KEYS"] = keys.string();
  env["VELKOR_TRANSCRIPT"] = transcript.string();
  env["VELKOR_NOW"] = "2026-12-22T09:00:00";
  for (const auto& [name, value] : options.env) {
    // An empty value unsets the variable: {"VELKOR_NOW", ""} takes away the fixed time set above.
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);

  // Resolved before the fork, so a program that is not built throws in the test itself.
  std::string path = ProgramPath(options.program);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(result.dir.c_str()) != 0) _exit(126);
    int in_fd = open("/dev/null", O_RDONLY);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // A process group of its own lets kill(-pid) below also reach processes the program started.
    setpgid(0, 0);
    std::vector<char*> argv{path.data()};
    std::vector<std::string> args = options.args;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(path.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit leaves the test's inherited exit handlers and buffers
    // alone.
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (options.kill_when && options.kill_when(result.dir)) {
      kill(-pid, SIGKILL);
      // Covers a child killed before it reached setpgid, when the group does not exist yet. The
      // waitpid then reaps it and gives status 137 (128 + 9).
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(2000);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  result.transcript = ReadAll(transcript);
  return result;
}

// "a\r\nb\n" gives "a" and "b": a final line end adds no empty line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string SavedStateOfToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%m-%d-%Y", &local);
  return std::string("45\r\n12\r\n01234-1.dat\r\n 0 \r\n 0 \r\n 7 \r\n"
                     "     1.000000\r\n     0.012000\r\n     1.000000\r\n"
                     "     1.000000\r\n     2.000000\r\n     3.000000\r\n     4.000000\r\n"
                     "     5.000000\r\n     6.000000\r\n     7.000000\r\n") +
         date +
         "\r\ncontrol.rt\r\nreview\r\nreview\r\nrtstate.dat\r\nnorms.rtn\r\n"
         "intro.txt\r\nclosing.txt\r\nbattery.txt\r\n 1 \r\n"
         " 0            -1            -1            -1 \r\n";
}

}  // namespace velkor::testing
