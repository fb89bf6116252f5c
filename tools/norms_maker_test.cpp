/*
 * Checks the norms maker from both ends: good CSV is turned into bytes, written to a temporary
 * file and read back through NormsFile, and faulty CSV must raise a NormsError with an exact
 * message. Reading back through the programs' own reader shows that both sides agree on where each
 * record lies. The tests of good input share one CSV text.
 */
#include "tools/norms_maker.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "common/norms_file.hpp"

namespace velkor::tools {
namespace {

// The maker's bytes, read back through the programs' own reader.
NormsFile ReadBack(const std::string& bytes) {
  // The process id keeps parallel runs from reading each other's file.
  const std::string path = ::testing::TempDir() + "/mknorms-" + std::to_string(getpid()) + ".nrm";
  std::ofstream(path, std::ios::binary) << bytes;
  NormsFile file = NormsFile::Open(path);
  // The file goes before the caller looks at any value, so the tests leave nothing behind.
  std::remove(path.c_str());
  return file;
}

// Task 2 comes before task 1 and some fields have blanks after the comma, so row order and
// trimming are tested along the way.
const char* const kCsv =
    "# a comment\n"
    "label, TRIAL GROUP\n"
    "group,3,18,79\n"
    "note,NOT CLINICAL\n"
    "limits,2,3,0,12\n"
    "norm,2,3,1,2,41,10.5,1.25\n"
    "norm, 1, 2, 3, 0, 12, 300, 45.5\n";

// The fractions 10.5, 1.25 and 45.5 are exact in binary, so plain equality is enough.
TEST(NormsMaker, ValuesReadBackThroughTheNormsReader) {
  const std::string bytes = MakeNormsFile(kCsv);
  // Two tasks: exactly the records two tasks need.
  EXPECT_EQ(bytes.size(), static_cast<size_t>((205 + 183) * 12));
  const NormsFile norms = ReadBack(bytes);
  EXPECT_EQ(norms.TaskCount(), 2);
  // The label has 11 characters; the last is the blank that pads it to 12.
  EXPECT_EQ(norms.GroupLabel(), "TRIAL GROUP ");
  EXPECT_EQ(norms.GroupNumber(), 3.0f);
  EXPECT_EQ(norms.LowestAge(), 18.0f);
  EXPECT_EQ(norms.HighestAge(), 79.0f);
  // Its record is 297: task 2, measure 3 has its limits in record 3 + 205 + 2 * 41 = 290, the
  // bands start at 291, and age 1, education 2 is 1 * 4 + 2 = 6 further on.
  const NormEntry entry = norms.Entry(2, 3, 1, 2);
  EXPECT_EQ(entry.sample_size, 41.0f);
  EXPECT_EQ(entry.mean, 10.5f);
  EXPECT_EQ(entry.sd, 1.25f);
  // The record the band numbering names.
  EXPECT_EQ(norms.Numbers(297)[1], 10.5f);
  EXPECT_EQ(norms.Limits(2, 3).ceiling, 12.0f);
  EXPECT_EQ(norms.Entry(1, 2, 3, 0).sd, 45.5f);
  // Bands and measures not given stay 0.
  EXPECT_EQ(norms.Entry(2, 3, 1, 1).mean, 0.0f);
  EXPECT_EQ(norms.Entry(1, 1, 0, 0).sd, 0.0f);
}

TEST(NormsMaker, NotesSitInRecordsNoProgramReads) {
  const std::string bytes = MakeNormsFile(kCsv);
  // Record 20 is the first after the 16 band records of task 1, measure 1.
  EXPECT_EQ(bytes.substr(19 * 12, 12), "NOT CLINICAL");
  const NormsFile norms = ReadBack(bytes);
  // None of the 16 band records before the notes may be touched, nor the limits of measure 2 that
  // follow the gap.
  for (int a = 0; a < 4; ++a)
    for (int e = 0; e < 4; ++e) EXPECT_EQ(norms.Entry(1, 1, a, e).mean, 0.0f);
  EXPECT_EQ(norms.Limits(1, 2).floor, 0.0f);
}

TEST(NormsMaker, FaultsOfTheCsvNameTheirLine) {
  const std::string head = "label,X\ngroup,1,20,60\n";
  const struct {
    std::string csv;
    const char* message;
  } cases[] = {
      {head + "norm,1,6,0,0,10,1,1\n", "line 3: the measure must be a whole number of 1-5 (it is 6)"},
      {head + "norm,31,1,0,0,10,1,1\n", "line 3: the task must be a whole number of 1-30 (it is 31)"},
      {head + "norm,3,22222222222222222222221,0,0,45,320,100\n",
       "line 3: the measure must be a whole number of 1-5 (it is 22222222222222222222221)"},
      {head + "norm,nan,1,0,0,10,1,1\n", "line 3: the task must be a whole number of 1-30 (it is nan)"},
      {head + "norm,1,1,4,0,10,1,1\n", "line 3: the age band must be a whole number of 0-3 (it is 4)"},
      {head + "norm,1,1,0,1.5,10,1,1\n",
       "line 3: the education band must be a whole number of 0-3 (it is 1.5)"},
      {head + "norm,1,1,0,0,10,1\n", "line 3: a \"norm\" row has 8 fields, this one 7"},
      {head + "norm,1,1,0,0,10,fast,1\n", "line 3: \"fast\" is not a number"},
      {head + "norm,1,1,0,0,10,1,-1\n", "line 3: a sample size or SD below 0"},
      {head + "norm,1,1,0,0,10,1,1\nnorm,1,1,0,0,11,2,2\n", "line 4: this norm row repeats an earlier one"},
      {head + "limits,1,1,9,3\n", "line 3: the floor is above the ceiling"},
      {head + "norm,1,1,0,0,10,1e39,1\n", "line 3: a value cannot be held in the norms file"},
      {head + "mean,1,1\n", "line 3: unknown row kind \"mean\" (label, group, note, limits, norm)"},
      {"label,THIRTEEN CHAR\n", "line 1: a label holds at most 12 characters"},
      {"group,1,20,60\nnorm,1,1,0,0,10,1,1\n", "no label row"},
      {head, "no limits or norm rows"},
  };
  // The whole message is compared. Faults of the file as a whole, such as a missing label, have no
  // line number.
  for (const auto& c : cases) {
    try {
      MakeNormsFile(c.csv);
      // Reached only when nothing was thrown; without it a fault that slips through would pass
      // unnoticed.
      ADD_FAILURE() << "no error for: " << c.csv;
    } catch (const NormsError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.csv;
    }
  }
}

}  // namespace
}  // namespace velkor::tools
