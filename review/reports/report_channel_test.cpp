#include "review/reports/report_channel.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/errors.hpp"
#include "examiner/examination/test_pc.hpp"
#include "platform/files.hpp"
#include "tests/support/small_disk.hpp"

namespace velkor::review {
namespace {
namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) { return files::ReadHostFile(path.string()).value_or(""); }

// A report file that does not fit on the disk is "Disk full" naming it; the
// report of an earlier run stays whole and no part of the new one is left.
TEST(ReportFile, AFullDiskKeepsTheEarlierReportWhole) {
  std::string pattern = (fs::temp_directory_path() / "velkor-report-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path old_folder = fs::current_path();
  {
    testing::SmallDisk disk(fs::path(pattern) / "DISK", 8);
    if (!disk.Mounted()) {
      fs::remove_all(pattern);
      GTEST_SKIP() << "no tmpfs could be mounted here";
    }
    fs::current_path(fs::path(pattern) / "DISK");
    auto pc = examiner::testing::MakeTestPc();
    ReportChannel channel(*pc);
    channel.OpenFile("review.txt");
    channel.Line("THE EARLIER REPORT");
    channel.CommitFile();
    disk.LeaveRoom(8, 0);

    channel.OpenFile("review.txt");
    for (int line = 0; line < 400; ++line) channel.Line(std::string(70, 'R'));
    try {
      channel.CommitFile();
      ADD_FAILURE() << "a report was written to a full disk";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.Error(), "Disk full");
      EXPECT_EQ(error.Subject(), "review.txt");
    }
    EXPECT_EQ(Slurp("review.txt"), "THE EARLIER REPORT\r\n");
    EXPECT_FALSE(fs::exists("review.txt.tmp"));
    EXPECT_FALSE(channel.Pending().empty());  // kept for another try
    fs::current_path(old_folder);
  }
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace velkor::review
