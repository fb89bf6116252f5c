// The norms file: normative samples of every task and measure, one entry per
// age band and education band, in fixed 12-byte records of 4-byte reals in
// the old Microsoft binary format. Read by `examiner` (feedback after a task)
// and by `review` (every standard score). It is opened read-only and never
// created: a missing file is "File not found", a record beyond its end is
// "Input past end of file".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace velkor {

using MbfBytes = std::array<uint8_t, 4>;

// A 4-byte MBF single as an IEEE single. Byte 3 is the exponent biased by
// 129 (2 or less reads as 0), bit 7 of byte 2 the sign, the other 23 bits the
// mantissa below an implied leading 1, low byte first.
float MbfToFloat(const uint8_t* bytes);
inline float MbfToFloat(const MbfBytes& bytes) { return MbfToFloat(bytes.data()); }
// The other way, for building norms files (tools, tests). Values too small
// for the format become 0; values of 2^127 or more, infinities and NaN cannot
// be written and throw std::out_of_range.
MbfBytes FloatToMbf(float value);

// The subject's bands, from the age and the years of education as numbers.
int AgeBand(double age_years);
int EducationBand(double education_years);

inline constexpr int kNormsRecordsPerMeasure = 41;
inline constexpr int kNormsRecordsPerTask = 205;
// Records a file for one task needs: the two head records, four measures of
// 41 records and the 17 read records of the fifth.
inline constexpr int kNormsRecordsForOneTask = 183;

// Record numbers (from 1): the floor and ceiling record of task t, measure m
// (both from 1), and the record of one age and education band pair.
constexpr int64_t FloorCeilingRecord(int task, int measure) {
  return int64_t{task - 1} * kNormsRecordsPerTask + int64_t{measure - 1} * kNormsRecordsPerMeasure + 3;
}
constexpr int64_t BandRecord(int task, int measure, int age_band, int education_band) {
  return FloorCeilingRecord(task, measure) + 1 + 4 * age_band + education_band;
}
// Tasks a file of `record_count` records holds in full: the largest whole T
// with T <= (R - 183) / 205 + 1, never below 0.
int NormsTaskCount(int64_t record_count);

struct MeasureLimits {
  float floor = 0, ceiling = 0;
};
struct NormEntry {
  float sample_size = 0, mean = 0, sd = 0;
};

class NormsFile {
 public:
  // "File not found" (naming the file) when it is missing; never creates it.
  static NormsFile Open(std::string_view name);

  int64_t RecordCount() const { return records_.RecordCount(); }
  int TaskCount() const { return NormsTaskCount(RecordCount()); }
  bool EndsInsideARecord() const { return records_.EndsInsideARecord(); }
  const std::string& Name() const { return records_.Name(); }

  // Record 1: the 12 characters of the norm group label.
  std::string GroupLabel() const;
  // Record 2: group number, lowest and highest age of the whole sample.
  float GroupNumber() const;
  float LowestAge() const;
  float HighestAge() const;

  MeasureLimits Limits(int task, int measure) const;
  NormEntry Entry(int task, int measure, int age_band, int education_band) const;

  // One record's three numbers; "Input past end of file" beyond the end.
  std::array<float, 3> Numbers(int64_t record_number) const;

 private:
  explicit NormsFile(files::RecordFile records) : records_(std::move(records)) {}
  files::RecordFile records_;
};

}  // namespace velkor
