// The window display seen from outside: programs started on a virtual X
// display, driven with xdotool key presses and photographed, their pictures
// compared pixel by pixel with what headless runs of the same keys give (the
// text cells drawn in our font, the graphics frames), and their sound
// written by SDL's disk audio driver and measured.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "platform/cp437.hpp"
#include "platform/font8x8.hpp"
#include "platform/graphics_surface.hpp"
#include "platform/png_image.hpp"
#include "tests/support/run_program.hpp"

// Sends the close request a title bar's close button sends (x_close_request.cpp).
bool SendCloseRequest(const char* display, unsigned long window);

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

// For the sanitizer build: SDL unloads the X libraries it loaded when it
// quits, and what they kept until then shows as leaks of no known module,
// which no suppression can name. Leak checks stay on for every other run;
// the address and undefined-behaviour checks stay on here too.
std::string SystemLeaks() { return "detect_leaks=0"; }

RgbImage Screenshot() {
  std::string path = (fs::temp_directory_path() / ("velkor-shot-" + std::to_string(getpid()) + ".png")).string();
  std::system(("import -window root png24:" + path + " 2>/dev/null").c_str());
  auto image = ReadPngFile(path);
  fs::remove(path);
  return image ? *image : RgbImage{};
}

// A virtual X display of 1024x768 for the whole suite, on a free number.
class WindowDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!OnPath(tool)) missing_ += std::string(missing_.empty() ? "" : ", ") + tool;
    if (!missing_.empty()) return;
    if (!StartServer("1024x768x24", server_, display_)) missing_ = "a display number for Xvfb";
  }

  // Starts a virtual X display with one screen of `screen` (WxHxDEPTH).
  // Xvfb picks a free display number itself and tells it through a pipe,
  // so that test processes running side by side never share a display. It
  // does not reset when its last client leaves: a program connecting while
  // the server resets is turned away, so a probe's check or a screenshot
  // ending would make the next program fail to open the display.
  static bool StartServer(const char* screen, pid_t& server, std::string& display) {
    server = 0;
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // no display outlives a test run that is killed
      close(fds[0]);
      int null_fd = ::open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd wait_for{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait_for, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid > 0 && !number.empty()) {
      server = pid;
      display = ":" + number;
    } else if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return server > 0;
  }

  static void StopServer(pid_t& server) {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
      server = 0;
    }
  }

  static void TearDownTestSuite() { StopServer(server_); }

  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << "needs " << missing_;
    setenv("DISPLAY", display_.c_str(), 1);
  }

  // A program on the window display; RunProgram copies our DISPLAY to it.
  static std::future<RunResult> Start(RunOptions options) {
    options.env["VELKOR_DISPLAY"] = "window";
    options.env["VELKOR_NOW"] = "";  // the window runs on the real clock
    options.env.try_emplace("SDL_AUDIODRIVER", "dummy");
    options.env.try_emplace("LSAN_OPTIONS", SystemLeaks());
    options.timeout_seconds = 20;
    return std::async(std::launch::async, [options] { return RunProgram(options); });
  }

  // The window of that title once it is mapped; 0 when none came.
  // Up to 30 s: a sanitizer build on a busy machine opens its window slowly.
  static unsigned long WaitForWindow(const std::string& title) {
    for (int i = 0; i < 600; ++i) {
      std::string id = Capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
      if (!id.empty()) {
        // Keys go where the pointer is on a display with no window manager.
        std::system("xdotool mousemove 512 384");
        return std::stoul(id);
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return 0;
  }

  static void Keys(const std::string& keys) {
    std::system(("xdotool key --delay 40 " + keys).c_str());
  }

  static inline std::string missing_;
  static inline std::string display_;
  static inline pid_t server_ = 0;
};

// Where the 4:3 picture lies on the 1024x768 screen: the window (640x480,
// centred, or the whole screen when full) holds the largest whole multiple
// of 640x480, centred, black around it.
struct Placement {
  int x, y, w, h;
};
constexpr Placement kPicture{192, 144, 640, 480};

// The colour of pixel (x, y) of a frame `frame_w` x `frame_h` as shown: the
// centre of the block of screen pixels it was scaled to.
Rgb Shown(const RgbImage& shot, int frame_w, int frame_h, int x, int y) {
  int sx = kPicture.x + static_cast<int>((x + 0.5) * kPicture.w / frame_w);
  int sy = kPicture.y + static_cast<int>((y + 0.5) * kPicture.h / frame_h);
  return shot.At(sx, sy);
}

// The non-black part of the screen.
Placement Lit(const RgbImage& shot) {
  int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (!(shot.At(x, y) == Rgb{})) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// How a photographed text screen compares with the cells of a headless
// dump: each cell must show its character's glyph in two colours (blinking
// text may be caught blank; the cursor cell may carry the cursor's lines).
struct TextMatch {
  int wrong = 0;
  std::set<std::pair<int, int>> blank;  // cells with ink expected, none shown
  bool cursor_seen = false;
  std::string first_problem;
};

TextMatch CompareText(const RgbImage& shot, const std::vector<std::string>& lines, int columns,
                      int cursor_row = 0, int cursor_column = 0) {
  TextMatch match;
  if (shot.width < kPicture.x + kPicture.w || shot.height < kPicture.y + kPicture.h) {
    match.wrong = 1;
    match.first_problem = "no screenshot";
    return match;
  }
  const int cell_h = columns == 80 ? 16 : 8;
  const int frame_w = columns * 8, frame_h = 25 * cell_h;
  for (int row = 0; row < 25; ++row) {
    std::string text = Utf8ToCp437(row < static_cast<int>(lines.size()) ? lines[row] : "");
    text.resize(columns, ' ');
    for (int column = 0; column < columns; ++column) {
      const Glyph& glyph = FontGlyph(static_cast<uint8_t>(text[column]));
      auto expected = [&](int x, int y) { return (glyph[y * 8 / cell_h] & (0x80 >> x)) != 0; };
      // The background: the commonest colour where the glyph has no ink.
      std::map<std::tuple<int, int, int>, int> counts;
      std::vector<Rgb> pixels;
      for (int y = 0; y < cell_h; ++y)
        for (int x = 0; x < 8; ++x) {
          Rgb c = Shown(shot, frame_w, frame_h, column * 8 + x, row * cell_h + y);
          pixels.push_back(c);
          if (!expected(x, y)) ++counts[{c.r, c.g, c.b}];
        }
      std::optional<Rgb> background;
      int best = 0;
      for (auto& [colour, n] : counts)
        if (n > best) {
          best = n;
          background = Rgb{static_cast<uint8_t>(std::get<0>(colour)),
                           static_cast<uint8_t>(std::get<1>(colour)),
                           static_cast<uint8_t>(std::get<2>(colour))};
        }
      int missing_ink = 0, extra_ink = 0, ink_total = 0;
      std::optional<Rgb> ink;
      bool two_inks = false;
      std::vector<bool> extra_row(cell_h, false), full_row(cell_h, true);
      for (int y = 0; y < cell_h; ++y)
        for (int x = 0; x < 8; ++x) {
          Rgb c = pixels[y * 8 + x];
          bool shown = !background || !(c == *background);
          if (shown) {
            if (ink && !(*ink == c)) two_inks = true;
            ink = c;
          } else {
            full_row[y] = false;
          }
          if (expected(x, y)) ++ink_total;
          if (expected(x, y) && !shown) ++missing_ink;
          if (!expected(x, y) && shown) ++extra_ink, extra_row[y] = true;
        }
      bool is_cursor = row + 1 == cursor_row && column + 1 == cursor_column;
      bool cursor_lines = extra_ink > 0;
      for (int y = 0; y < cell_h; ++y)
        if (extra_row[y] && (!full_row[y] || y < cell_h / 2)) cursor_lines = false;
      std::string problem;
      if (two_inks) {
        problem = "more than two colours";
      } else if (missing_ink == ink_total && ink_total > 0 && extra_ink == 0) {
        match.blank.insert({row + 1, column + 1});
      } else if (missing_ink > 0) {
        problem = "ink missing";
      } else if (extra_ink > 0 && is_cursor && cursor_lines) {
        match.cursor_seen = true;
      } else if (extra_ink > 0) {
        problem = "ink where the glyph has none";
      }
      if (!problem.empty()) {
        if (match.wrong++ == 0)
          match.first_problem = "row " + std::to_string(row + 1) + " column " +
                                std::to_string(column + 1) + " ('" + Cp437ToUtf8(text[column]) +
                                "'): " + problem;
      }
    }
  }
  return match;
}

// Photographs until the screen shows `lines` with blinking text on (and,
// when asked, also once with it off and once with the cursor), at most a
// few seconds; the last comparison made.
struct TextSeen {
  bool on = false, off = false, cursor = false;
  std::set<std::pair<int, int>> blank_when_off;
  TextMatch last;
};

TextSeen WatchText(const std::vector<std::string>& lines, int columns, bool want_blink_off,
                   int cursor_row = 0, int cursor_column = 0, int wait_ms = 5000) {
  TextSeen seen;
  auto deadline = steady_clock::now() + milliseconds(wait_ms);
  while (steady_clock::now() < deadline) {
    seen.last = CompareText(Screenshot(), lines, columns, cursor_row, cursor_column);
    if (seen.last.wrong == 0) {
      if (seen.last.blank.empty()) {
        seen.on = true;
      } else {
        seen.off = true;
        seen.blank_when_off = seen.last.blank;
      }
      seen.cursor |= seen.last.cursor_seen;
    }
    bool cursor_done = cursor_row == 0 || seen.cursor;
    if (seen.on && (!want_blink_off || seen.off) && cursor_done) break;
  }
  return seen;
}

RunOptions Probe(std::vector<std::string> args, std::string keys = {}) {
  RunOptions options;
  options.program = "pcprobe";
  options.args = std::move(args);
  options.keys = std::move(keys);
  return options;
}

const RunResult::Screen* ScreenFor(const RunResult& run, const std::string& reason,
                                   std::vector<RunResult::Screen>& store) {
  store = run.Screens();
  for (const auto& screen : store)
    if (screen.reason == reason) return &screen;
  return nullptr;
}

TEST_F(WindowDisplay, TheTextScreenShowsWhatTheHeadlessRunDumpsAndTheKeysArriveAsTheSame) {
  // The same keys, scripted headless and pressed in the window.
  RunResult headless = RunProgram(Probe(
      {"keys"}, "text aZ5\nkey Ins\nkey Ctrl-End\nkey Alt-X\nkey F1\nkey Shift-Tab\nkey Left\n"
                "key Backspace\nkey Ctrl-A\nkey Enter\nkey Esc\n"));
  ASSERT_EQ(headless.status, 0) << headless.err;
  std::vector<RunResult::Screen> screens;
  const RunResult::Screen* before_esc = ScreenFor(headless, "key Esc", screens);
  ASSERT_NE(before_esc, nullptr);
  std::vector<std::string> expected = before_esc->lines;

  auto window = Start(Probe({"keys"}));
  ASSERT_NE(WaitForWindow("pcprobe"), 0u);
  Keys("a Z 5 Insert ctrl+End alt+x F1 shift+Tab Left BackSpace ctrl+a Return");
  // The cursor stands at the start of the row below the last key line.
  int cursor_row = 0;
  for (int i = 0; i < 25; ++i)
    if (expected[i].rfind("key:", 0) == 0) cursor_row = i + 2;
  TextSeen seen = WatchText(expected, 80, true, cursor_row, 1);
  Keys("Escape");
  RunResult run = window.get();

  EXPECT_TRUE(seen.on) << seen.last.first_problem << " (" << seen.last.wrong << " cells wrong)";
  EXPECT_TRUE(seen.off) << "blinking text never seen off";
  EXPECT_TRUE(seen.cursor) << "the cursor never seen at row " << cursor_row;
  // Only " blink" (row 5) blinks.
  for (auto [row, column] : seen.blank_when_off) EXPECT_EQ(row, 5) << "column " << column;
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.Screens().empty());
  // LastScreen's answer lasts until its next call.
  std::vector<std::string> headless_end = headless.LastScreen().lines;
  EXPECT_EQ(run.LastScreen().lines, headless_end);
}

TEST_F(WindowDisplay, ThePictureIsFourByThreeCentredAndLetterboxedAlsoFullScreen) {
  for (const char* fullscreen : {"0", "1"}) {
    SCOPED_TRACE(std::string("VELKOR_FULLSCREEN=") + fullscreen);
    RunOptions options = Probe({"keys"});
    options.env["VELKOR_FULLSCREEN"] = fullscreen;
    auto window = Start(options);
    if (WaitForWindow("pcprobe") == 0) {
      RunResult run = window.get();
      FAIL() << "no window came; the probe ended with status " << run.status << ": " << run.err;
    }
    // Every visible window of that name, asked until one answers: a window
    // just mapped may still be replaced by one fit for the renderer.
    std::string geometry;
    for (int attempt = 0; attempt < 100 && geometry.find("Geometry:") == std::string::npos;
         ++attempt) {
      geometry = Capture("xdotool search --onlyvisible --name '^pcprobe$' getwindowgeometry %@ "
                         "2>/dev/null");
      if (geometry.find("Geometry:") == std::string::npos)
        std::this_thread::sleep_for(milliseconds(50));
    }
    // The pcprobe screen is blue to its edges: what is lit is the picture.
    Placement lit{};
    for (int i = 0; i < 40; ++i) {
      lit = Lit(Screenshot());
      if (lit.w == kPicture.w) break;
      std::this_thread::sleep_for(milliseconds(50));
    }
    Keys("Escape");
    RunResult run = window.get();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lit.x, kPicture.x);
    EXPECT_EQ(lit.y, kPicture.y);
    EXPECT_EQ(lit.w, kPicture.w);
    EXPECT_EQ(lit.h, kPicture.h);
    EXPECT_NE(geometry.find(std::string(fullscreen) == "1" ? "1024x768" : "640x480"),
              std::string::npos)
        << geometry;
  }
}

TEST_F(WindowDisplay, GraphicsFramesShowWhatTheHeadlessFramesShowAndOnsetsGetTheirFrameTimes) {
  RunOptions headless_options = Probe({"graphics", "HOUSE"}, "key a\nkey Esc\n");
  headless_options.env["VELKOR_FRAMES"] = "frames";
  RunResult headless = RunProgram(headless_options);
  ASSERT_EQ(headless.status, 0) << headless.err;
  auto shown = ReadPngFile(headless.dir + "/frames/frame-0001.png");
  auto erased = ReadPngFile(headless.dir + "/frames/frame-0002.png");
  ASSERT_TRUE(shown && erased);

  std::string onset_log = (fs::temp_directory_path() / ("velkor-onsets-" + std::to_string(getpid()))).string();
  RunOptions options = Probe({"graphics", "HOUSE"});
  options.env["VELKOR_ONSET_LOG"] = onset_log;
  auto window = Start(options);
  ASSERT_NE(WaitForWindow("pcprobe"), 0u);
  auto differing = [](const RgbImage& frame) {
    int best = -1;
    for (int attempt = 0; attempt < 30 && best != 0; ++attempt) {
      RgbImage shot = Screenshot();
      if (shot.width < 1024) continue;
      int wrong = 0;
      for (int y = 0; y < kGraphicsHeight; ++y)
        for (int x = 0; x < kGraphicsWidth; ++x)
          if (!(Shown(shot, kGraphicsWidth, kGraphicsHeight, x, y) == frame.At(x, y))) ++wrong;
      best = best < 0 ? wrong : std::min(best, wrong);
    }
    return best;
  };
  int wrong_shown = differing(*shown);
  Keys("a");
  int wrong_erased = differing(*erased);
  Keys("b");  // shown again: a second onset
  std::this_thread::sleep_for(milliseconds(100));
  Keys("Escape");
  RunResult run = window.get();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(wrong_shown, 0) << "pixels unlike the headless frame with the word";
  EXPECT_EQ(wrong_erased, 0) << "pixels unlike the headless frame without it";
  EXPECT_EQ(run.LastScreen().lines[0], "bye, word shown");

  std::ifstream log(onset_log);
  std::vector<std::pair<int64_t, int64_t>> onsets;
  int64_t frame_ns = 0, marked_ns = 0;
  while (log >> frame_ns >> marked_ns) onsets.push_back({frame_ns, marked_ns});
  fs::remove(onset_log);
  ASSERT_EQ(onsets.size(), 2u);
  for (auto [frame, marked] : onsets) {
    EXPECT_GT(marked, 0);
    EXPECT_GE(frame, marked) << "a frame that began before its stimulus was drawn";
  }
  EXPECT_GT(onsets[1].first, onsets[0].first);
}

TEST_F(WindowDisplay, ClosingTheWindowOrCtrlCEndsTheProgramAsABreakDoes) {
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "close" : "Ctrl-C");
    auto window = Start(Probe({"keys"}));
    unsigned long id = WaitForWindow("pcprobe");
    ASSERT_NE(id, 0u);
    // A window just mapped may not take input yet: ask again until the
    // program has ended (a few times at most).
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (close) {
        ASSERT_TRUE(SendCloseRequest(display_.c_str(), id));
      } else {
        Keys("ctrl+c");
      }
      if (window.wait_for(milliseconds(700)) == std::future_status::ready) break;
    }
    RunResult run = window.get();
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
  }
}

TEST_F(WindowDisplay, NoDisplayToOpenStopsWithAMessageAndStatusTwo) {
  for (const char* display : {"", ":159"}) {
    SCOPED_TRACE(std::string("DISPLAY=") + display);
    RunOptions options = Probe({"keys"});
    options.env["VELKOR_DISPLAY"] = "window";
    options.env["VELKOR_NOW"] = "";
    options.env["DISPLAY"] = display;
    options.env["WAYLAND_DISPLAY"] = "";
    options.env["LSAN_OPTIONS"] = SystemLeaks();
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("pcprobe: VELKOR_DISPLAY=window: "), std::string::npos) << run.err;
  }
}

// The half periods of a square wave, grouped into runs of one frequency.
struct ToneRun {
  double frequency_hz, seconds;
};

std::vector<ToneRun> Tones(const std::vector<int16_t>& samples, int rate) {
  std::vector<ToneRun> runs;
  size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    size_t start = i;
    bool positive = samples[i] > 0;
    while (i < samples.size() && samples[i] != 0 && (samples[i] > 0) == positive) ++i;
    double half = static_cast<double>(i - start) / rate;
    double frequency = 1 / (2 * half);
    if (!runs.empty() && std::abs(runs.back().frequency_hz - frequency) < runs.back().frequency_hz * 0.05) {
      ToneRun& last = runs.back();
      last.frequency_hz = (last.frequency_hz * last.seconds + frequency * half) / (last.seconds + half);
      last.seconds += half;
    } else {
      runs.push_back({frequency, half});
    }
  }
  return runs;
}

TEST_F(WindowDisplay, TonesBeepsAndTunesAreSquareWavesOfTheirFrequencyAndLength) {
  std::string raw = (fs::temp_directory_path() / ("velkor-audio-" + std::to_string(getpid()) + ".raw")).string();
  RunOptions options = Probe({"sound"});
  options.env["SDL_AUDIODRIVER"] = "disk";
  options.env["SDL_DISKAUDIOFILE"] = raw;
  RunResult run = Start(options).get();
  ASSERT_EQ(run.status, 0) << run.err;
  // Listed as the headless speaker lists them.
  EXPECT_NE(run.transcript.find("tone 440 Hz 9.1 ticks"), std::string::npos);
  EXPECT_NE(run.transcript.find("beep"), std::string::npos);
  EXPECT_NE(run.transcript.find("tune T120 O3 C D E"), std::string::npos);

  std::ifstream in(raw, std::ios::binary);
  std::vector<int16_t> samples;
  int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  fs::remove(raw);
  std::vector<ToneRun> runs = Tones(samples, 44100);
  // The joins between tones leave a part of a wave, too short to hear.
  std::erase_if(runs, [](const ToneRun& r) { return r.seconds < 0.005; });
  // 9.1 ticks; the beep's quarter second; quarter notes at 120 a minute,
  // sounding seven eighths of their length.
  const ToneRun expected[] = {{440, 9.1 / 18.2065}, {800, 0.25},       {261.63, 0.4375},
                          {293.66, 0.4375},     {329.63, 0.4375}};
  ASSERT_EQ(runs.size(), std::size(expected));
  for (size_t k = 0; k < runs.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(runs[k].frequency_hz, expected[k].frequency_hz, expected[k].frequency_hz * 0.01);
    EXPECT_NEAR(runs[k].seconds, expected[k].seconds, 0.01);
  }
}

TEST_F(WindowDisplay, TheExaminerOpensItsWindowByDefaultAndShowsItsTitleScreen) {
  std::string fixture = FixturePath("examiner/minimal");
  if (!fs::exists(fs::path(VELKOR_BIN_DIR) / "examiner") || !fs::exists(fixture))
    GTEST_SKIP() << "the examiner or its fixture is not built here";
  RunOptions options;
  options.program = "examiner";
  options.fixture = fixture;
  options.env["windir"] = "";
  // A start later on a day that has already had one: no 5.5 s self-test and
  // no drawing-time calibration on the real clock. The headless run starts
  // on the same day (VELKOR_NOW empty: now), so both stop at the same screen.
  options.files["rtstate.dat"] = SavedStateOfToday();
  options.env["VELKOR_NOW"] = "";
  RunResult headless = RunProgram(options);
  std::vector<RunResult::Screen> screens;
  const RunResult::Screen* title = ScreenFor(headless, "key script exhausted", screens);
  if (!title) GTEST_SKIP() << "the examiner does not wait for a key at its title";
  std::vector<std::string> expected = title->lines;

  options.env["VELKOR_DISPLAY"] = "";  // its default
  options.env["SDL_AUDIODRIVER"] = "dummy";
  options.env["LSAN_OPTIONS"] = SystemLeaks();
  options.timeout_seconds = 60;
  auto window = std::async(std::launch::async, [options] { return RunProgram(options); });
  ASSERT_NE(WaitForWindow("examiner"), 0u);
  TextSeen seen = WatchText(expected, 80, false, 0, 0, 20000);
  // The subject form ignores Ctrl-C; Alt-X and a key leave it.
  Keys("alt+x");
  std::this_thread::sleep_for(milliseconds(500));
  Keys("space");
  RunResult run = window.get();
  EXPECT_TRUE(seen.on) << seen.last.first_problem;
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(WindowDisplay, TheWindowIsTheLargestWholeMultipleOf640x480ThatFitsTheScreen) {
  struct Case {
    const char* screen;
    const char* window;
  };
  for (Case c : {Case{"1280x1024x24", "1280x960"}, Case{"1279x1024x24", "640x480"},
                 Case{"1920x1440x24", "1920x1440"}}) {
    SCOPED_TRACE(c.screen);
    pid_t server = 0;
    std::string display;
    ASSERT_TRUE(StartServer(c.screen, server, display));
    setenv("DISPLAY", display.c_str(), 1);
    auto window = Start(Probe({"keys"}));
    unsigned long id = WaitForWindow("pcprobe");
    std::string geometry = id ? Capture("xdotool getwindowgeometry " + std::to_string(id)) : "";
    if (id) Keys("Escape");
    RunResult run = window.get();
    StopServer(server);
    setenv("DISPLAY", display_.c_str(), 1);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(geometry.find(std::string("Geometry: ") + c.window + "\n"), std::string::npos)
        << geometry;
  }
}

TEST_F(WindowDisplay, WithoutASoundDeviceOneLineSaysSoAndNothingElse) {
  RunOptions options = Probe({"keys"});
  // A device that is nowhere: the sound library complains at length.
  options.env["SDL_AUDIODRIVER"] = "alsa";
  options.env["AUDIODEV"] = "velkor-no-such-device";
  auto window = Start(options);
  ASSERT_NE(WaitForWindow("pcprobe"), 0u);
  Keys("Escape");
  RunResult run = window.get();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("pcprobe: no sound: ", 0), 0u) << run.err;
}

TEST_F(WindowDisplay, AnExaminationInTheWindowGoesOnToItsReportInTheWindow) {
  std::string fixture = FixturePath("examiner/form");
  if (!fs::exists(fs::path(VELKOR_BIN_DIR) / "examiner") || !fs::exists(fixture))
    GTEST_SKIP() << "the examiner or its fixture is not built here";
  std::ifstream norms_in(FixturePath("../battery/norms.nrm"), std::ios::binary);
  std::string norms((std::istreambuf_iterator<char>(norms_in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(norms.empty());
  // No ID (DUMMY), Esc ends the form, a key after the introduction, and a
  // battery without tasks ends at once: Esc at the end screen hands over.
  RunOptions options;
  options.program = "examiner";
  options.fixture = fixture;
  options.files["norms.rtn"] = norms;
  options.keys = "wait 30000\nkey Enter\nkey Esc\nkey Space\nkey Esc\n";
  options.env["windir"] = "";
  options.env["VELKOR_EXEC"] = "print";
  // A later start of today for both runs: the window's real clock then has
  // no self-test and no drawing-time calibration to wait for.
  options.files["rtstate.dat"] = SavedStateOfToday();
  options.env["VELKOR_NOW"] = "";
  RunResult headless = RunProgram(options);
  ASSERT_EQ(headless.status, 0) << headless.err;
  std::vector<RunResult::Screen> screens = headless.Screens();
  ASSERT_GE(screens.size(), 4u);

  options.keys.clear();
  options.env["VELKOR_EXEC"] = "";
  options.env["VELKOR_DISPLAY"] = "";  // the examiner's default, the window
  options.env["SDL_AUDIODRIVER"] = "dummy";
  options.env["LSAN_OPTIONS"] = SystemLeaks();
  options.timeout_seconds = 120;
  // The run's folder, to read the results review is handed while it runs.
  auto folder = std::make_shared<std::promise<std::string>>();
  options.prepare = [folder](const std::string& dir) { folder->set_value(dir); };
  auto window = std::async(std::launch::async, [options] { return RunProgram(options); });
  ASSERT_NE(WaitForWindow("examiner"), 0u);
  const char* keys[] = {"Return", "Escape", "space", "Escape"};
  for (int k = 0; k < 4; ++k) {
    TextSeen seen = WatchText(screens[k].lines, 80, false, 0, 0, 40000);
    EXPECT_TRUE(seen.on) << "before " << keys[k] << ": " << seen.last.first_problem;
    Keys(keys[k]);
  }
  unsigned long review = WaitForWindow("review");
  TextSeen seen;
  std::vector<std::string> page;
  if (review) {
    // The report's first page as review shows it headless on a copy of the
    // folder it was handed, the results just made.
    RunOptions review_options;
    review_options.program = "review";
    review_options.fixture = folder->get_future().get();
    RunResult expected = RunProgram(review_options);
    EXPECT_EQ(expected.status, 3) << expected.err;
    page = expected.LastScreen().lines;
    seen = WatchText(page, 80, false, 0, 0, 20000);
    Keys("Escape");
  }
  RunResult run = window.get();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_NE(review, 0u) << "review opened no window";
  EXPECT_TRUE(run.Has("data/DUMMY.DAT"));
  bool page_one = false;
  for (const std::string& line : page)
    page_one |= line.find("SUMMARY OF ABNORMAL VELKOR EXAM RESULTS") != std::string::npos;
  EXPECT_TRUE(page_one) << "review's first page was not the one looked for";
  EXPECT_TRUE(seen.on) << seen.last.first_problem;
}

TEST_F(WindowDisplay, TheLauncherHandedAWindowListsWhereItsListStaysAndABadHandOverIsRefused) {
  RunOptions options;
  options.program = "velkor";
  options.env["VELKOR_DISPLAY"] = "";
  options.env["VELKOR_HANDED_DISPLAY"] = "window";
  options.env["LSAN_OPTIONS"] = SystemLeaks();
  // A window would say on standard error that it has no sound.
  options.env["SDL_AUDIODRIVER"] = "alsa";
  options.env["AUDIODEV"] = "velkor-no-such-device";
  RunResult run = RunProgram(options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Not a terminal here: headless, its list in the transcript, no window.
  EXPECT_NE(run.transcript.find("The following Velkor routines are available:"), std::string::npos)
      << run.transcript;
  EXPECT_TRUE(Capture("xdotool search --name '^velkor$' 2>/dev/null").empty());

  options.env["VELKOR_HANDED_DISPLAY"] = "screen";
  RunResult bad = RunProgram(options);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("VELKOR_HANDED_DISPLAY must be one of window, terminal, headless"),
            std::string::npos)
      << bad.err;
}

}  // namespace
}  // namespace velkor::testing
