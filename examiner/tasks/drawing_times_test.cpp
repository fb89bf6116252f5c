#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.hpp"
#include "examiner/tasks/drawing_times.hpp"
#include "examiner/tasks/test_screens.hpp"
#include "platform/units.hpp"

namespace velkor::examiner {
namespace {

namespace fs = std::filesystem;
using testing::Pixels;
using testing::TestExaminer;

class DrawingTimes : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The start-up fixture's logo files: widths 15, 33, ... 123 (classes
    // 1-7), 16 rows, four pictures each.
    for (int i = 1; i <= 7; ++i) {
      const std::string name = "logo" + std::to_string(i) + ".rtn";
      fs::copy_file(fs::path(VELKOR_SOURCE_DIR) / "tests/examiner/minimal" / name, name);
    }
  }
};

TEST_F(DrawingTimes, FortyDrawsInStepWithTheDisplayGiveTheLogoTimes) {
  // The clock starts at 09:00:00, 0.0146 into tick 589890 (18.2065 ticks a
  // second). Every draw waits for the next 1/70 s frame, so a logo takes 40
  // frames = 571.43 ms = 10.4037 ticks: logo 1 ends 10.418 ticks after the
  // start of its tick, 10 ticks on. The next logo's first reading of the
  // time of day comes right after the last one, with nothing between, and
  // the virtual clock lets such a reading wait for the next tick: logos 2-7
  // each start at a tick edge and end 10.4037 ticks later, 10 ticks on.
  // So every logo takes 10 ticks of 54.925 ms over 40 draws: 13.731 ms.
  const int ticks[] = {0, 10, 10, 10, 10, 10, 10, 10};
  for (bool vga : {true, false}) {
    SCOPED_TRACE(vga ? "VgaPresent" : "graphics task screen");
    TestExaminer t;
    t.state.VgaPresent = vga;
    CalibrateDrawingTimes(t.state);
    for (int i = 1; i <= 7; ++i) {
      const double expected = ticks[i] * (1000 / kTicksPerSecond) / 40;
      // Single-precision seconds since midnight hold about 2 ms.
      EXPECT_NEAR(t.state.LogoTimes[i], expected, 0.06) << "logo " << i;
    }
    // 40 frames a logo and at most a tick's wait before each.
    const int64_t frames = t.pc->Time().MonotonicNs() / kFrameNs;
    EXPECT_GE(frames, 7 * 40);
    EXPECT_LE(frames, 7 * (40 + 4));
    // 40 exclusive-or draws leave the screen as cleared; a VGA machine is
    // back on its 40-column text task screen.
    EXPECT_EQ(Pixels(t.state.pc.Gfx()), std::vector<uint8_t>(kGraphicsWidth * kGraphicsHeight, 0));
    EXPECT_EQ(t.state.pc.Text().Graphics(), !vga);
    EXPECT_EQ(t.state.pc.Text().Columns(), 40);
    EXPECT_EQ(t.state.Stimuli.PictureWidth, 123);
    EXPECT_EQ(t.state.Stimuli.PrimaryFile[4], "logo7.rtn");
  }
}

TEST_F(DrawingTimes, AMissingOrBadLogoFileStopsNamingIt) {
  struct Case {
    const char* text;  // logo5.rtn's text; nullptr: no such file
    const char* error;
    const char* detail;
  };
  const Case cases[] = {
      {nullptr, "File not found", "logo5.rtn"},
      {"140,16,3\n16,2,0,0\n", "Bad picture file", "logo5.rtn: the picture width must be"},
  };
  for (const auto& c : cases) {
    fs::remove("logo5.rtn");
    if (c.text) Write("logo5.rtn", c.text);
    TestExaminer t;
    try {
      CalibrateDrawingTimes(t.state);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Error(), c.error);
      EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace velkor::examiner
