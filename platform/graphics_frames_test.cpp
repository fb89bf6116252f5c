#include "platform/graphics_frames.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "platform/png_image.hpp"
#include "tests/support/run_program.hpp"

namespace velkor {
namespace {

namespace fs = std::filesystem;

class ListedKeys final : public Keyboard {
 public:
  std::deque<std::string> keys;
  std::string Poll() override {
    if (keys.empty()) return {};
    std::string key = keys.front();
    keys.pop_front();
    return key;
  }
  std::string Read() override { return Poll(); }
  void Flush() override {}
  ShiftState Shift() const override { return {}; }
  void SetInsert(bool) override {}
  bool Enhanced() const override { return true; }
  void Push(std::string key) override { keys.push_back(key); }
};

struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() /
           ("velkor-frames-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct Rig {
  Folder folder;
  GraphicsSurface surface;
  TextScreenMemory text;
  FrameRecorder frames{text, surface, folder.path.string()};
  ListedKeys inner;
  FrameWatchingKeyboard keys{inner, frames};
  Rig() {
    text.AttachGraphics(&surface);
    text.SetMode(40, true);
  }
};

TEST(Frames, AreWrittenAtKeyWaitsThatShowSomethingNewAndAtEveryOnset) {
  Rig rig;
  rig.keys.Read();  // 1: the cleared screen
  rig.keys.Read();  // the same again: no frame
  rig.surface.Point(1, 1, 3);
  rig.frames.StimulusOnset();      // 2: always
  rig.frames.StimulusOnset();      // 3: always, even unchanged
  EXPECT_EQ(rig.keys.Poll(), "");  // first poll of a run: unchanged, no frame
  rig.surface.Point(2, 1, 3);
  EXPECT_EQ(rig.keys.Poll(), "");  // still the same run: no frame
  rig.inner.keys.push_back("a");
  EXPECT_EQ(rig.keys.Poll(), "a");  // a key ends the run
  EXPECT_EQ(rig.keys.Poll(), "");   // 4: a new run, a changed screen
  rig.text.SetMode(40, false);
  rig.surface.Point(3, 1, 3);
  rig.keys.Read();  // text mode: no frame
  EXPECT_EQ(rig.folder.Names(), (std::vector<std::string>{"frame-0001.png", "frame-0002.png",
                                                          "frame-0003.png", "frame-0004.png"}));
  auto last = ReadPngFile((rig.folder.path / "frame-0004.png").string());
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->At(2, 1), TextColourRgb(15));
  EXPECT_EQ(last->At(3, 1), TextColourRgb(0));
}

TEST(Frames, NumberOnFromTheFramesAlreadyInTheFolder) {
  Folder folder;
  std::FILE* old = std::fopen((folder.path / "frame-0041.png").c_str(), "w");
  ASSERT_NE(old, nullptr);
  std::fclose(old);
  GraphicsSurface surface;
  TextScreenMemory text;
  FrameRecorder frames(text, surface, folder.path.string());
  EXPECT_EQ(frames.NextNumber(), 42);
  frames.StimulusOnset();
  EXPECT_TRUE(fs::exists(folder.path / "frame-0042.png"));
}

TEST(Frames, AFolderThatCannotBeWrittenStopsTheFramesButNotTheRun) {
  Folder folder;
  GraphicsSurface surface;
  TextScreenMemory text;
  FrameRecorder frames(text, surface, (folder.path / "gone").string());
  ::testing::internal::CaptureStderr();
  frames.StimulusOnset();
  frames.StimulusOnset();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(frames.Active());
  EXPECT_NE(err.find("VELKOR_FRAMES: cannot write"), std::string::npos) << err;
  EXPECT_EQ(err.find("cannot write", err.find("cannot write") + 1), std::string::npos);  // once
}

// The whole way: a program drawing a word picture headless, its frames
// read back from the folder VELKOR_FRAMES names.
TEST(Frames, AHeadlessRunWritesTheStimulusAndTheErasedScreen) {
  Folder folder;
  testing::RunOptions options;
  options.program = VELKOR_TEST_BIN_DIR "/pcprobe";
  options.args = {"graphics", "HOUSE"};
  options.keys = "key x\nkey Esc\n";
  options.env["VELKOR_FRAMES"] = (folder.path / "frames").string();
  auto run = testing::RunProgram(options);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> frames;
  for (const auto& entry : fs::directory_iterator(folder.path / "frames"))
    frames.push_back(entry.path().filename());
  std::sort(frames.begin(), frames.end());
  // The onset of the word, then the key wait after it was erased (the wait
  // right after the onset shows nothing new).
  ASSERT_EQ(frames, (std::vector<std::string>{"frame-0001.png", "frame-0002.png"}));
  auto shown = ReadPngFile((folder.path / "frames/frame-0001.png").string());
  auto erased = ReadPngFile((folder.path / "frames/frame-0002.png").string());
  ASSERT_TRUE(shown && erased);
  // The word is 80x16 pixels at (120, 92): the H's left stem is white on
  // blue in the first frame and gone in the second; the frame box stays.
  EXPECT_EQ(shown->At(122, 92), TextColourRgb(15));
  EXPECT_EQ(erased->At(122, 92), TextColourRgb(1));
  EXPECT_EQ(shown->At(108, 80), TextColourRgb(15));
  EXPECT_EQ(erased->At(108, 80), TextColourRgb(15));
  EXPECT_NE(run.LastScreen().lines[0].find("bye, word erased"), std::string::npos);
}

TEST(Frames, AFrameFolderThatCannotBeMadeIsABadSetting) {
  Folder folder;
  std::FILE* file = std::fopen((folder.path / "plain").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  testing::RunOptions options;
  options.program = VELKOR_TEST_BIN_DIR "/pcprobe";
  options.args = {"graphics"};
  options.keys = "key Esc\n";
  options.env["VELKOR_FRAMES"] = (folder.path / "plain" / "frames").string();
  auto run = testing::RunProgram(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("VELKOR_FRAMES"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velkor
