#include "examiner/examination/session_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/errors.hpp"
#include "examiner/examination/data_folder_test_support.hpp"
#include "examiner/examination/build_version.hpp"
#include "tests/support/small_disk.hpp"

namespace velkor {
namespace {
namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

SubjectInfo Subject(const std::string& id) {
  SubjectInfo s;
  s.Id = id;
  s.Visit = "2";
  return s;
}

// The host's time zone for one test, given back afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    had_ = std::getenv("TZ") != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(SessionText, LocalTimesCarryTheHostsOffsetForThatDay) {
  struct Case {
    const char* zone;
    LocalDate date;
    double seconds;
    const char* iso;
  } const cases[] = {
      {"UTC0", {2026, 12, 22}, 9 * 3600 + 0.9, "2026-12-22T09:00:00+00:00"},
      {"XST-5:30", {2026, 12, 22}, 86399.99, "2026-12-22T23:59:59+05:30"},
      // Summer time follows the date, not the day the program runs.
      {"EST5EDT,M3.2.0,M11.1.0", {2026, 1, 15}, 12 * 3600, "2026-01-15T12:00:00-05:00"},
      {"EST5EDT,M3.2.0,M11.1.0", {2026, 7, 15}, 12 * 3600, "2026-07-15T12:00:00-04:00"},
  };
  for (const Case& c : cases) {
    TimeZone zone(c.zone);
    EXPECT_EQ(IsoLocalTime(c.date, c.seconds), c.iso) << c.zone;
  }
}

TEST(SessionText, EveryFieldALineInTheTableOrderAndTextEscaped) {
  SessionRecord record;
  record.Program = "examiner";
  record.CommandTail = "/SITE 7 \"my\\battery\".rt\t\x82";  // a CP437 é from the old machine
  record.DelayResMs = 0.1;
  record.LoopsPerMs = 123456;
  const std::string json = SessionJson(record);
  // One field a line, in the order of the field list.
  std::istringstream lines(json);
  std::vector<std::string> keys;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  \"", 0) == 0) keys.push_back(line.substr(3, line.find('"', 3) - 3));
  EXPECT_EQ(keys, SessionFileFields());
  EXPECT_NE(json.find("\"command_tail\": \"/SITE 7 \\\"my\\\\battery\\\".rt\\u0009\xc3\xa9\""),
            std::string::npos)
      << json;
  // Numbers read back as they were; a running session has no end time.
  EXPECT_NE(json.find("\"delay_res_ms\": 0.1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"loops_per_ms\": 123456,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"ended\": null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"end\": \"running\","), std::string::npos) << json;
  // Host text that is UTF-8 already stays as it is.
  record.CommandTail = "caf\xc3\xa9.rt";
  EXPECT_NE(SessionJson(record).find("\"caf\xc3\xa9.rt\""), std::string::npos);
}

using SessionInTempDir = testing::InDataFolder;

TEST_F(SessionInTempDir, WrittenRunningAtTheStartAndOnceAgainAtTheEnd) {
  SessionRecord record;
  record.Started = "2026-12-22T09:00:00+00:00";
  SessionFile file = SessionFile::Start(data_, Subject("00042"), record);
  EXPECT_EQ(file.Name(), data_ + "00042-2.session.json");
  const fs::path path = dir_ / "00042-2.session.json";
  EXPECT_NE(Read(path).find("\"end\": \"running\""), std::string::npos);

  // No way out said how it ended: the program stopped early.
  file.Finish("2026-12-22T09:30:00+00:00");
  std::string text = Read(path);
  EXPECT_NE(text.find("\"end\": \"error\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"error\": \"the examiner stopped before the end of the session\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"ended\": \"2026-12-22T09:30:00+00:00\""), std::string::npos) << text;
  // Written once: the later ways out change nothing.
  file.SetEnding(SessionEnd::kNormal);
  file.Finish("2026-12-22T10:00:00+00:00");
  EXPECT_EQ(Read(path), text);
  // Nothing of the temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SessionInTempDir, EachEndingIsWrittenWithItsErrorOnlyForAnError) {
  const std::pair<SessionEnd, const char*> cases[] = {
      {SessionEnd::kNormal, "\"end\": \"normal\",\n  \"error\": null,"},
      {SessionEnd::kAborted, "\"end\": \"aborted\",\n  \"error\": null,"},
      {SessionEnd::kError, "\"end\": \"error\",\n  \"error\": \"Disk full\","},
  };
  for (const auto& [end, expected] : cases) {
    SessionFile file = SessionFile::Start(data_, Subject(""), {});
    file.SetEnding(end, "Disk full");
    file.Finish("2026-12-22T09:30:00+00:00");
    EXPECT_NE(Read(dir_ / "DUMMY.session.json").find(expected), std::string::npos) << expected;
  }
}

TEST_F(SessionInTempDir, ARealIdsSessionFileIsNeverReplaced) {
  { std::ofstream(dir_ / "00042-2.session.json") << "earlier"; }
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (attempt == 0)
        SessionFile::RefuseExisting(data_, Subject("00042"));
      else
        SessionFile::Start(data_, Subject("00042"), {});
      FAIL() << "an existing session file was not refused";
    } catch (const FatalError& error) {
      EXPECT_NE(std::string(error.what()).find("File already exists"), std::string::npos);
      EXPECT_NE(std::string(error.what()).find("00042-2.session.json"), std::string::npos);
    }
  }
  EXPECT_EQ(Read(dir_ / "00042-2.session.json"), "earlier");
  // The dummy examination's file is replaced with its results file.
  { std::ofstream(dir_ / "DUMMY.session.json") << "earlier"; }
  SessionFile::RefuseExisting(data_, Subject(""));
  SessionFile::Start(data_, Subject(""), {});
  EXPECT_NE(Read(dir_ / "DUMMY.session.json"), "earlier");
}

TEST_F(SessionInTempDir, AFolderThatCannotTakeTheFileStopsWithTheReason) {
  // A data folder that is not there.
  try {
    SessionFile::Start(data_ + "missing/", Subject("7"), {});
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_NE(std::string(error.what()).find("7-2.session.json"), std::string::npos)
        << error.what();
  }
}

TEST_F(SessionInTempDir, AFullDiskStillTakesTheEndInTheRoomKeptAtTheStart) {
  testing::SmallDisk disk(dir_ / "disk", 16);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
  const std::string folder = data_ + "disk/";
  for (const SessionEnd end : {SessionEnd::kNormal, SessionEnd::kError}) {
    SCOPED_TRACE(std::string(SessionEndName(end)));
    fs::remove(dir_ / "disk/5-2.session.json");
    fs::remove(dir_ / "disk/filler");
    SessionFile file = SessionFile::Start(folder, Subject("5"), {});
    const size_t size = fs::file_size(dir_ / "disk/5-2.session.json");
    disk.LeaveRoom(16, 0);
    // The longest error kept, and more.
    file.SetEnding(end, std::string(2 * kSessionErrorBytes, '\x01'));
    file.Finish("2026-12-22T09:30:00+00:00");
    const std::string text = Read(dir_ / "disk/5-2.session.json");
    EXPECT_EQ(text.size(), size);
    EXPECT_NE(text.find(std::string("\"end\": \"") + std::string(SessionEndName(end)) + "\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"ended\": \"2026-12-22T09:30:00+00:00\""), std::string::npos);
    // Whole, as Python's json module reads it, with the error's first bytes.
    const std::string command = "python3 -c 'import json,sys; d = json.load(open(sys.argv[1])); "
                                "print(d[\"end\"], len(d[\"error\"] or \"\"))' " +
                                (dir_ / "disk/5-2.session.json").string();
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
    EXPECT_EQ(pclose(pipe), 0) << "the json module refused it";
    EXPECT_EQ(std::string(line), std::string(SessionEndName(end)) + " " +
                                     (end == SessionEnd::kError ? std::to_string(kSessionErrorBytes) : "0") + "\n");
    for (const auto& entry : fs::directory_iterator(dir_ / "disk"))
      EXPECT_TRUE(entry.path().filename() == "5-2.session.json" || entry.path().filename() == "filler")
          << entry.path();
  }
}

TEST_F(SessionInTempDir, StaleTemporariesGoAndThoseInUseStay) {
  const fs::path stale = dir_ / "7-1.session.json.Ab12Cd", young = dir_ / "7-2.session.json.Xy34Zw",
                 held = dir_ / "7-3.DAT.Qq11Rr", other = dir_ / "notes.txt.Ab12Cd";
  for (const fs::path& path : {stale, young, held, other}) std::ofstream(path) << "x";
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const fs::path& path : {stale, held, other}) fs::last_write_time(path, old_time);
  // Another station's examiner holds its spare for the end.
  const int fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  files::RemoveStaleTemporaries(data_, {".session.json", ".DAT"});
  // Another process's lock: flock is per open file, so the test's own
  // second open does not get it either.
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(other));
  ::close(fd);
  files::RemoveStaleTemporaries(data_, {".session.json", ".DAT"});
  EXPECT_FALSE(fs::exists(held));
}

// A version as a build reports it: a commit (40 hex digits, "-dirty" when
// the sources had changes) or "unknown".
bool LooksLikeBuildVersion(std::string text) {
  if (text == "unknown") return true;
  if (text.size() == 46 && text.substr(40) == "-dirty") text.resize(40);
  return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// What the build says it was made from, and the script that finds it.
class BuildVersionScript : public SessionInTempDir {
 protected:
  std::string Run(const std::string& source, const std::string& settings = "",
                  const std::string& path = "") {
    const fs::path out = dir_ / "version.cpp";
    fs::remove(out);
    const std::string command = (path.empty() ? "" : "PATH=" + path + " ") + Cmake() +
                                " -DSOURCE_DIR=" + source + " -DOUTPUT=" + out.string() + " " +
                                settings + " -P " VELKOR_SOURCE_DIR
                                "/examiner/examination/build_version.cmake";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = Read(out);
    const size_t at = text.find("return \"");
    if (at == std::string::npos) return "<none>";
    return text.substr(at + 8, text.find('"', at + 8) - at - 8);
  }
  static std::string Cmake() {
    std::FILE* pipe = popen("command -v cmake", "r");
    char line[4096] = {};
    if (pipe && std::fgets(line, sizeof line, pipe) == nullptr) line[0] = 0;
    if (pipe) pclose(pipe);
    std::string path = line;
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
  }
};

TEST_F(BuildVersionScript, TheCommitOrUnknownWithoutAClone) {
  EXPECT_TRUE(LooksLikeBuildVersion(std::string(BuildVersion())))
      << BuildVersion();
  // A folder that is no clone (a source archive), and a machine without git.
  EXPECT_EQ(Run(dir_.string()), "unknown");
  EXPECT_EQ(Run(VELKOR_SOURCE_DIR, "", "/nonexistent"), "unknown");
  // A packager's setting wins.
  EXPECT_EQ(Run(dir_.string(), "-DVELKOR_VERSION=1.2"), "1.2");
  // A fresh clone of one commit.
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git here";
  const std::string clone = (dir_ / "clone").string();
  const std::string make = "cd " + dir_.string() +
                           " && git -c init.defaultBranch=main init -q clone && cd clone"
                           " && echo x >f && git add f && git -c user.name=t -c user.email=t@t"
                           " commit -qm x && git rev-parse HEAD >../head";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string head = Read(dir_ / "head");
  head.pop_back();
  EXPECT_EQ(Run(clone), head);
  { std::ofstream(fs::path(clone) / "f") << "changed"; }
  EXPECT_EQ(Run(clone), head + "-dirty");
  // Sources unpacked inside another clone are not that clone's commit.
  fs::create_directories(fs::path(clone) / "unpacked");
  EXPECT_EQ(Run(clone + "/unpacked"), "unknown");
}

}  // namespace
}  // namespace velkor
