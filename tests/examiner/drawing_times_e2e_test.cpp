// The drawing-time calibration of the examiner's first start of a day, run
// headless against the start-up fixture.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

bool Shows(const RunResult::Screen& screen, const std::string& line) {
  for (const std::string& l : screen.lines)
    if (l == line) return true;
  return false;
}

TEST(DrawingTimes, ABadLogoFileStopsTheFirstStartOfTheDayNamingIt) {
  RunOptions options;
  options.program = "examiner";
  options.fixture = FixturePath("examiner/minimal");
  options.env = {{"windir", ""}};
  // A picture whose size words claim more rows than its slot holds.
  options.files = {{"logo4.rtn", "80,16,3\r\n640,1,0,0\r\n"}};
  RunResult run = RunProgram(options);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Shows(run.LastScreen(), "    Error: Bad picture file")) << run.transcript;
  EXPECT_TRUE(Shows(run.LastScreen(), "    In:    logo4.rtn: picture 1 claims 320x1 pixels, more "
                                      "than its 4 words hold"))
      << run.transcript;
}

}  // namespace
}  // namespace velkor::testing
