/*
 * Checks the norms reader from the number format up to whole files. The first tests need no disk:
 * they compare byte patterns, band edges and record numbers with values worked out by hand. The
 * NormsFileOnDisk tests build a file image in a string, write it into a directory of their own and
 * open it through NormsFile. The image is encoded with FloatToMbf, so these tests rely on the
 * encoding that the table of byte forms pins down.
 */
#include "common/norms_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/errors.hpp"

namespace velkor {
namespace {

// Byte forms worked out by hand: exponent byte = binary exponent + 129, bit 7
// of byte 2 the sign, then the mantissa below the leading 1, low byte first.
struct MbfCase {
  float value;
  MbfBytes bytes;
};
const MbfCase kMbfCases[] = {
    {0.0f, {0x00, 0x00, 0x00, 0x00}},
    {1.0f, {0x00, 0x00, 0x00, 0x81}},
    {-1.0f, {0x00, 0x00, 0x80, 0x81}},
    {2.0f, {0x00, 0x00, 0x00, 0x82}},
    {0.5f, {0x00, 0x00, 0x00, 0x80}},
    {0.25f, {0x00, 0x00, 0x00, 0x7F}},
    {-0.75f, {0x00, 0x00, 0xC0, 0x80}},      // 1.1b x 2^-1
    {10.0f, {0x00, 0x00, 0x20, 0x84}},       // 1.01b x 2^3
    {0.1f, {0xCD, 0xCC, 0x4C, 0x7D}},        // 1.6 x 2^-4, mantissa 4CCCCD
    {250.5f, {0x00, 0x80, 0x7A, 0x88}},      // 1.11110101b x 2^7
    {-123.25f, {0x00, 0x80, 0xF6, 0x87}},    // 1.11101101b x 2^6
    {1000000.0f, {0x00, 0x24, 0x74, 0x94}},  // F4240h = 1.1110100001001b x 2^19
    {0x1p126f, {0x00, 0x00, 0x00, 0xFF}},    // the largest exponent
    {0x1p-126f, {0x00, 0x00, 0x00, 0x03}},   // the smallest value that is not 0
};

TEST(MbfNumbers, DecodeAndEncodeTheHandWorkedForms) {
  for (const MbfCase& c : kMbfCases) {
    // Exact comparison is right here, since a conversion only rearranges bits and never rounds.
    // Decoding and encoding are checked separately against the table because a round trip alone
    // would miss an error made the same way in both directions.
    EXPECT_EQ(MbfToFloat(c.bytes), c.value) << c.value;
    EXPECT_EQ(FloatToMbf(c.value), c.bytes) << c.value;
    EXPECT_EQ(MbfToFloat(FloatToMbf(c.value)), c.value) << c.value;
  }
}

TEST(MbfNumbers, AnExponentByteOfTwoOrLessReadsAsZero) {
  // Mantissa or sign bits are set in each pattern, yet the exponent byte alone decides that the
  // value is zero.
  const MbfBytes cases[] = {{0x12, 0x34, 0xD6, 0x02}, {0xFF, 0xFF, 0xFF, 0x01}, {0x00, 0x00, 0x80, 0x00}};
  for (const MbfBytes& bytes : cases) EXPECT_EQ(MbfToFloat(bytes), 0.0f);
}

TEST(MbfNumbers, ValuesTheFormatCannotHoldAreRefusedOrBecomeZero) {
  // The IEEE exponent field of 2^127 is 254, and adding 2 exceeds a byte; 2^126 in the table still
  // fits, with 255.
  EXPECT_THROW(FloatToMbf(0x1p127f), std::out_of_range);
  EXPECT_THROW(FloatToMbf(INFINITY), std::out_of_range);
  EXPECT_THROW(FloatToMbf(NAN), std::out_of_range);
  EXPECT_EQ(FloatToMbf(0x1p-140f), (MbfBytes{0, 0, 0, 0}));  // below the smallest
}

TEST(NormBands, AgeAndEducationBandsAtTheirEdges) {
  // 20.5 is already above 20 and so in band 1, while 34.5 passes two of the tests in AgeBand and
  // the later one wins.
  const std::pair<double, int> ages[] = {{0, 0},  {20, 0}, {20.5, 1}, {21, 1}, {34, 1},
                                         {34.5, 2}, {35, 2}, {44, 2}, {45, 3}, {99, 3}, {-3, 0}};
  for (auto [age, band] : ages) EXPECT_EQ(AgeBand(age), band) << age;
  // Only exactly 16 years give band 2; 15.5 and 16.5 fall to either side of it.
  const std::pair<double, int> years[] = {{-1, 0}, {0, 0}, {1, 1},  {12, 1},
                                          {15.5, 1}, {16, 2}, {16.5, 3}, {18, 3}};
  for (auto [education, band] : years) EXPECT_EQ(EducationBand(education), band) << education;
}

TEST(NormRecords, NumberingAtTheCornersOfTheBandTable) {
  struct Case {
    int task, measure, age_band, education_band;
    int64_t record;
  };
  // Worked through for {2, 3, 1, 2}: 205 for the task before it, 82 for two measures and 3 make
  // the floor and ceiling record 290; adding 1 + 4 * 1 + 2 gives 297.
  const Case cases[] = {
      {1, 1, 0, 0, 4},        {1, 1, 3, 3, 19},    {1, 5, 0, 0, 168},
      {1, 5, 3, 3, 183},      {2, 1, 0, 0, 209},   {2, 3, 1, 2, 297},
      {30, 1, 0, 0, 5949},    {30, 5, 3, 3, 6128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BandRecord(c.task, c.measure, c.age_band, c.education_band), c.record)
        << c.task << "/" << c.measure << "/" << c.age_band << "/" << c.education_band;
  }
  EXPECT_EQ(FloorCeilingRecord(1, 1), 3);
  EXPECT_EQ(FloorCeilingRecord(2, 3), 290);
}

TEST(NormRecords, TaskCountIsTheLargestWholeNumberOfCompleteTasks) {
  // The count steps up at 183 and then every 205 records, so 387 is one record short of a second
  // task.
  const std::pair<int64_t, int> cases[] = {{0, 0},   {2, 0},   {182, 0}, {183, 1},
                                           {387, 1}, {388, 2}, {592, 2}, {593, 3}};
  for (auto [records, tasks] : cases) EXPECT_EQ(NormsTaskCount(records), tasks) << records;
}

class NormsFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directory, which TearDown deletes whole.
    dir_ = std::filesystem::temp_directory_path() /
           ("norms_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are on file before a
    // test opens the path. Binary mode keeps a byte that looks like a line end from being
    // translated.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Record(float a, float b, float c) {
    std::string record;
    for (float v : {a, b, c}) {
      const MbfBytes bytes = FloatToMbf(v);
      record.append(bytes.begin(), bytes.end());
    }
    return record;
  }
  // One task: the two head records, then every record of the task zero
  // except the ones a test sets.
  static std::string OneTaskFile() {
    // The label must be exactly 12 characters, one whole record; any other length would shift all
    // the records after it.
    std::string bytes = "NORM95 MALES";
    bytes += Record(3, 18, 80);
    // Records 3 to 183 follow the two head records. The ones set are 44, the floor and ceiling of
    // measure 2, and 51, its entry for age band 1 and education band 2.
    for (int record = 3; record <= kNormsRecordsForOneTask; ++record) {
      if (record == FloorCeilingRecord(1, 2)) {
        bytes += Record(150, 900, 0);
      } else if (record == BandRecord(1, 2, 1, 2)) {
        bytes += Record(42, 251.5f, 38.25f);
      } else {
        bytes += Record(0, 0, 0);
      }
    }
    return bytes;
  }

  std::filesystem::path dir_;
};

TEST_F(NormsFileOnDisk, ReadsTheHeadAndTheSubjectsEntry) {
  // All the numbers used have short binary fractions, such as 251.5 and 38.25, so they come back
  // exactly.
  const NormsFile norms = NormsFile::Open(Write("norms.bin", OneTaskFile()));
  EXPECT_EQ(norms.TaskCount(), 1);
  EXPECT_EQ(norms.GroupLabel(), "NORM95 MALES");
  EXPECT_EQ(norms.GroupNumber(), 3.0f);
  EXPECT_EQ(norms.LowestAge(), 18.0f);
  EXPECT_EQ(norms.HighestAge(), 80.0f);
  EXPECT_EQ(norms.Limits(1, 2).floor, 150.0f);
  EXPECT_EQ(norms.Limits(1, 2).ceiling, 900.0f);
  const NormEntry entry = norms.Entry(1, 2, 1, 2);
  EXPECT_EQ(entry.sample_size, 42.0f);
  EXPECT_EQ(entry.mean, 251.5f);
  EXPECT_EQ(entry.sd, 38.25f);
  // This is record 50, next to the one that was set; a band index off by one would show here.
  EXPECT_EQ(norms.Entry(1, 2, 1, 1).sd, 0.0f);
}

TEST_F(NormsFileOnDisk, AMissingFileIsNotFoundAndIsNotCreated) {
  const std::string path = (dir_ / "absent.bin").string();
  try {
    NormsFile::Open(path);
    // Reached only if Open returns instead of throwing.
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "File not found");
    EXPECT_NE(std::string(e.what()).find("absent.bin"), std::string::npos);
  }
  // Guards against an open mode that would leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(NormsFileOnDisk, ARecordBeyondTheEndIsInputPastEndOfFile) {
  std::string bytes = OneTaskFile();
  // Cut inside the last record: that record no longer counts.
  bytes.resize(bytes.size() - 5);
  // 183 * 12 - 5 bytes hold 182 whole records, one fewer than a complete task needs.
  const NormsFile cut = NormsFile::Open(Write("cut.bin", bytes));
  EXPECT_EQ(cut.TaskCount(), 0);
  EXPECT_EQ(cut.Entry(1, 5, 3, 2).sd, 0.0f);  // the record before it still reads
  // Gives the error name as a string, so that a read that succeeds fails the comparison with a
  // readable message.
  const auto past_end = [](const std::function<void()>& read) {
    try {
      read();
      return std::string("no error");
    } catch (const FatalError& e) {
      return e.Error();
    }
  };
  EXPECT_EQ(past_end([&] { cut.Entry(1, 5, 3, 3); }), "Input past end of file");
  EXPECT_EQ(past_end([&] { cut.Entry(2, 1, 0, 0); }), "Input past end of file");
  const NormsFile empty = NormsFile::Open(Write("empty.bin", ""));
  EXPECT_EQ(empty.TaskCount(), 0);
  EXPECT_EQ(past_end([&] { empty.GroupLabel(); }), "Input past end of file");
  EXPECT_EQ(past_end([&] { empty.GroupNumber(); }), "Input past end of file");
  // With the label record alone, GroupLabel works, but the ages need record 2.
  const NormsFile head_only = NormsFile::Open(Write("head.bin", "NORM95 MALES"));
  EXPECT_EQ(head_only.GroupLabel(), "NORM95 MALES");
  EXPECT_EQ(past_end([&] { head_only.LowestAge(); }), "Input past end of file");
}

}  // namespace
}  // namespace velkor
