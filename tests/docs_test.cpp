// The manual as a reader uses it: every file and section the README and the
// docs link to is there, and the battery that the authoring guide builds in
// its text builds with the tools, passes checkbattery and runs to its end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
// The build has to define VELKOR_SOURCE_DIR as a string. The manual files the tests read are all
// found from it.
const fs::path kSource = VELKOR_SOURCE_DIR;

// A file that cannot be opened reads as an empty string, with no error. That is why the tests
// below also check that something was found, not only that what was found is right.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A '\r' before the newline stays on the line, and a final newline adds no empty line: "a\nb\n"
// gives two.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// True for an opening and a closing fence alike, so callers keep track of which one they are at.
// An indented fence does not count.
bool IsFence(const std::string& line) { return line.rfind("```", 0) == 0; }

// The anchor a heading gets: lower case, punctuation dropped but for "-"
// and "_", blanks made "-".
std::string Slug(const std::string& heading) {
  std::string slug;
  // The bytes are taken as unsigned because isalnum and tolower are undefined for negative values.
  // "Task 1: Setup" becomes "task-1-setup".
  for (unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_') {
      slug += static_cast<char>(std::tolower(c));
    } else if (c == ' ') {
      slug += '-';
    }
  }
  return slug;
}

std::set<std::string> Anchors(const fs::path& markdown) {
  std::set<std::string> anchors;
  bool in_code = false;
  for (const std::string& line : Lines(Slurp(markdown))) {
    // Inside a code block a line starting with '#' is a shell comment or the like, not a heading.
    if (IsFence(line)) in_code = !in_code;
    if (in_code || line.empty() || line[0] != '#') continue;
    size_t text = line.find_first_not_of('#');
    if (text == std::string::npos) continue;
    std::string heading = line.substr(text);
    heading.erase(0, heading.find_first_not_of(' '));
    std::string slug = Slug(heading);
    // A repeated heading gets -1, -2, ... as on the hosting site.
    std::string unique = slug;
    // Tries numbers until one is free, so a third "setup" finds "setup-1" taken and becomes
    // "setup-2".
    for (int n = 1; anchors.count(unique); ++n) unique = slug + "-" + std::to_string(n);
    anchors.insert(unique);
  }
  return anchors;
}

// The line counts from 1, for the failure message. The target is kept as written, with its
// "#section" if it has one.
struct Link {
  fs::path from;
  int line;
  std::string target;
};

// The links of a Markdown file that stay inside the repository.
std::vector<Link> LocalLinks(const fs::path& markdown) {
  std::vector<Link> links;
  bool in_code = false;
  int number = 0;
  for (const std::string& line : Lines(Slurp(markdown))) {
    // Counted before any line is skipped, so that lines in code blocks count too.
    ++number;
    if (IsFence(line)) in_code = !in_code;
    if (in_code) continue;
    // A link is "](target)", the target without blanks.
    for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      // The target must be closed by ")" on the same line. An empty one, or one followed by a
      // blank and a title, is passed over. Images match as well, since they also contain "](".
      size_t end = line.find_first_of(") \t", at + 2);
      if (end == std::string::npos || line[end] != ')' || end == at + 2) continue;
      std::string target = line.substr(at + 2, end - at - 2);
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      links.push_back({markdown, number, target});
    }
  }
  return links;
}

std::vector<fs::path> ManualFiles() {
  std::vector<fs::path> files = {kSource / "README.md", kSource / "battery" / "README.md"};
  // Only docs itself is listed, not its subdirectories.
  for (const auto& entry : fs::directory_iterator(kSource / "docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  return files;
}

TEST(Manual, EveryLinkedFileAndSectionExists) {
  for (const char* page : {"examiner-guide.md", "reports.md", "battery-authoring.md"})
    EXPECT_TRUE(fs::exists(kSource / "docs" / page)) << page;
  int checked = 0;
  for (const fs::path& file : ManualFiles()) {
    for (const Link& link : LocalLinks(file)) {
      SCOPED_TRACE(file.filename().string() + " line " + std::to_string(link.line) + ": " +
                   link.target);
      // "reports.md#setup" splits into the path "reports.md" and the anchor "setup". A bare
      // "#setup" leaves the path empty and means the linking file itself.
      std::string path = link.target, anchor;
      if (size_t hash = path.find('#'); hash != std::string::npos) {
        anchor = path.substr(hash + 1);
        path.erase(hash);
      }
      // A relative target is resolved from the directory of the file that holds the link, not from
      // the repository's root.
      fs::path target = path.empty() ? file : file.parent_path() / path;
      ASSERT_TRUE(fs::exists(target)) << "no such file";
      if (!anchor.empty()) {
        ASSERT_EQ(target.extension(), ".md") << "a section of a file that has none";
        EXPECT_TRUE(Anchors(target).count(anchor)) << "no such section";
      }
      ++checked;
    }
  }
  // Without this the test would pass when no link was recognised at all.
  EXPECT_GT(checked, 0);
}

TEST(Manual, TheReadmeStartsWithItsTwoCommands) {
  std::vector<std::string> lines = Lines(Slurp(kSource / "README.md"));
  // Guards the fixed indexes below, which are the third to fifth lines of the file.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "```sh");
  EXPECT_EQ(lines[3].rfind("scripts/install-deps && scripts/run-sample", 0), 0u);
  EXPECT_EQ(lines[4].rfind("scripts/install-deps && scripts/test", 0), 0u);
}

// Runs `script` with bash in `dir`, the programs first on the PATH; its
// exit status and what it wrote.
int RunShell(const fs::path& dir, const std::string& script, std::string& output) {
  fs::path file = dir / "run.sh";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before bash reads it.
  std::ofstream(file) << script;
  std::string command = "cd '" + dir.string() + "' && PATH='" + std::string(VELKOR_BIN_DIR) +
                        "':\"$PATH\" bash run.sh 2>&1";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // The output has been read to its end by now; waiting first could block for good on a full pipe.
  // A shell ended by a signal gives -1.
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Manual, TheAuthoringGuidesBatteryBuildsPassesTheCheckAndRunsToItsEnd) {
  // Its files are the code blocks marked "file=PATH"; its build is the
  // block marked "run".
  std::vector<std::string> lines = Lines(Slurp(kSource / "docs" / "battery-authoring.md"));
  // A writable array, because mkdtemp replaces the X's in place.
  char name[] = "/tmp/velkor-docs-XXXXXX";
  const fs::path dir = mkdtemp(name);
  std::string build;
  int files = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A bare fence has no info string and is stepped over.
    if (!IsFence(lines[i]) || lines[i].size() == 3) continue;
    std::string info = lines[i].substr(3);
    std::string body;
    size_t j = i + 1;
    for (; j < lines.size() && !IsFence(lines[j]); ++j) body += lines[j] + "\n";
    if (size_t at = info.find(" file="); at != std::string::npos) {
      // The path runs to the end of the info string: "text file=a/b.txt" writes a/b.txt under the
      // temporary directory.
      fs::path path = dir / info.substr(at + 6);
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << body;
      ++files;
    } else if (info == "sh run") {
      // Several "run" blocks join into one script in the guide's order, run after all the files
      // are written.
      build += body;
    }
    // Moves to the closing fence, which the loop's ++i then passes, so it is not taken for an
    // opening one.
    i = j;
  }
  ASSERT_GT(files, 0);
  ASSERT_FALSE(build.empty());
  std::string output;
  EXPECT_EQ(RunShell(dir, build, output), 0) << output;
  EXPECT_NE(output.find(".: 1 control files checked, 0 problems"), std::string::npos) << output;

  // Three runs to start (the practice, task 1, task 9), each with two
  // blanks and one key after it.
  RunOptions options;
  options.program = "examiner";
  options.fixture = (dir / "shapes").string();
  options.args = {"/shapes.rt"};
  options.keys = "read key Enter\nread key Esc\nread key Space\n";
  for (int run = 0; run < 3; ++run) options.keys += "read key Space\nread key Space\nread key Space\n";
  options.keys += "read key Esc\n";
  options.env = {{"VELKOR_SUBJECT", "rt=350,sd=40,seed=1"}, {"VELKOR_EXEC", "print"}, {"windir", ""}};
  RunResult run = RunProgram(options);
  // Removed before the checks, since a failing ASSERT returns at once and would leave the
  // directory behind.
  fs::remove_all(dir);
  ASSERT_EQ(run.status, 0) << run.err << run.transcript;
  EXPECT_EQ(run.out, "next: review\n");
  std::string results = run.File("DATA/DUMMY.DAT");
  // Row codes are task × 10 + row, so 10 and 90 belong to tasks 1 and 9.
  EXPECT_NE(results.find(" T  10  1 "), std::string::npos) << results;
  EXPECT_NE(results.find(" T  90  2 "), std::string::npos) << results;
  EXPECT_NE(results.find(" TIME "), std::string::npos) << results;
}

// Lets lines compare equal whatever their padding or line ending.
std::string TrimEnd(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

TEST(Manual, TheWorkedExampleQuotesWhatARealRunWrites) {
  RunOptions examination;
  examination.program = "examiner";
  examination.fixture = (kSource / "battery").string();
  examination.args = {"/control.rt"};
  examination.keys = Slurp(kSource / "docs" / "worked-example.keys");
  // The seed and the fixed clock keep the run repeatable, which quoted output depends on.
  examination.env = {{"VELKOR_SUBJECT", "rt=420,sd=60,hit=0.95,fa=0.08,seed=1"},
                     {"VELKOR_NOW", "2026-12-22T09:00:00"},
                     {"VELKOR_EXEC", "none"},
                     {"windir", ""}};
  RunResult exam = RunProgram(examination);
  ASSERT_EQ(exam.status, 0) << exam.err << exam.LastScreen().lines[0];
  RunOptions report;
  report.program = "review";
  // The second program starts from the directory the examination left, so the order of the two
  // runs matters.
  report.fixture = exam.dir;
  report.keys = "read key d\nread key c\nread key Esc\n";
  RunResult shown = RunProgram(report);
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Only membership is tested, not the order or number of the quoted lines.
  std::set<std::string> written;
  for (const std::string& text :
       {exam.File("DATA/00123-1.DAT"), shown.File("review.txt"), shown.transcript})
    for (const std::string& line : Lines(text)) written.insert(TrimEnd(line));

  // Every line of the example's quoted output (its code blocks but the
  // commands) is a line the programs wrote.
  std::vector<std::string> lines = Lines(Slurp(kSource / "docs" / "reports.md"));
  bool in_example = false, in_block = false, quote = false;
  int quoted = 0;
  for (const std::string& line : lines) {
    // The example ends at the next "## " heading; a "### " one stays within it, and headings
    // inside a block are ignored.
    if (!in_block && line.rfind("## ", 0) == 0) in_example = line == "## A worked example";
    if (!in_example) continue;
    if (IsFence(line)) {
      in_block = !in_block;
      // A block with an info string, such as "```sh", holds commands and is not compared.
      quote = in_block && line == "```";
      continue;
    }
    if (!in_block || !quote || TrimEnd(line).empty()) continue;
    EXPECT_TRUE(written.count(TrimEnd(line))) << "not written by the run: " << line;
    ++quoted;
  }
  // If the heading were renamed, nothing would be compared; this count makes that fail.
  EXPECT_GT(quoted, 10);
}

}  // namespace
}  // namespace velkor::testing
