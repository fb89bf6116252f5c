/*
 * Reads norms records as floats and finds the record that belongs to a task, measure and band
 * pair. Entry and Limits work out a record number, and Numbers reads that record and decodes its
 * three reals. Nothing is cached, so each accessor reads its record again. AgeBand and
 * EducationBand yield the indexes from 0 to 3 that BandRecord expects.
 */
#include "common/norms_file.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "common/errors.hpp"

namespace velkor {

float MbfToFloat(const uint8_t* bytes) {
  const uint32_t exponent = bytes[3];
  if (exponent <= 2) return 0.0f;
  // The MBF exponent is biased by 129 and the IEEE one by 127, hence the 2 taken off: 0x84 becomes
  // 130, which is 2^3. Since bytes up to 2 have returned, the result runs from 1 to 253 and cannot
  // form an infinity or NaN.
  const uint32_t bits = (uint32_t{bytes[2]} & 0x80u) << 24 | (exponent - 2) << 23 |
                        (uint32_t{bytes[2]} & 0x7Fu) << 16 | uint32_t{bytes[1]} << 8 |
                        uint32_t{bytes[0]};
  return std::bit_cast<float>(bits);
}

MbfBytes FloatToMbf(float value) {
  if (!std::isfinite(value)) throw std::out_of_range("not a finite number");
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  // Zero and the IEEE subnormals lie below the smallest MBF value.
  if (exponent == 0) return {0, 0, 0, 0};
  // 2^127 has the IEEE exponent 254; 256 would wrap to 0 in the byte and read back as zero.
  if (exponent + 2 > 0xFF) throw std::out_of_range("too large for the norms file");
  return {static_cast<uint8_t>(bits & 0xFFu), static_cast<uint8_t>((bits >> 8) & 0xFFu),
          static_cast<uint8_t>(((bits >> 24) & 0x80u) | ((bits >> 16) & 0x7Fu)),
          static_cast<uint8_t>(exponent + 2)};
}

int AgeBand(double age_years) {
  // Tested in this order; a later match overrides an earlier one.
  int band = 0;
  // Fractional ages can match twice: 34.5 ends in band 2, 44.5 in band 3.
  if (age_years > 20 && age_years < 35) band = 1;
  if (age_years > 34 && age_years < 45) band = 2;
  if (age_years > 44) band = 3;
  return band;
}

int EducationBand(double education_years) {
  if (education_years <= 0) return 0;
  if (education_years < 16) return 1;
  if (education_years == 16) return 2;
  return 3;
}

int NormsTaskCount(int64_t record_count) {
  if (record_count < kNormsRecordsForOneTask) return 0;
  // Integer division is the floor here because the numerator is not negative.
  const int64_t tasks = (record_count - kNormsRecordsForOneTask) / kNormsRecordsPerTask + 1;
  // 387 records give 204 / 205 + 1 = 1 task, 388 give 2. The cap keeps the cast within int.
  return tasks > 1000000 ? 1000000 : static_cast<int>(tasks);
}

NormsFile NormsFile::Open(std::string_view name) { return NormsFile(files::RecordFile::Open(name)); }

std::array<float, 3> NormsFile::Numbers(int64_t record_number) const {
  const files::RecordFile::Record record = records_.Read(record_number);
  std::array<float, 3> numbers{};
  for (int i = 0; i < 3; ++i) {
    numbers[i] = MbfToFloat(record.data() + 4 * i);
    // Every MBF pattern decodes to a finite value; this guards the reader
    // against ever handing on garbage should that change.
    if (!std::isfinite(numbers[i])) throw FatalError("Input past end of file", Name());
  }
  return numbers;
}

std::string NormsFile::GroupLabel() const {
  const files::RecordFile::Record record = records_.Read(1);
  return std::string(record.begin(), record.end());
}

float NormsFile::GroupNumber() const { return Numbers(2)[0]; }
float NormsFile::LowestAge() const { return Numbers(2)[1]; }
float NormsFile::HighestAge() const { return Numbers(2)[2]; }

MeasureLimits NormsFile::Limits(int task, int measure) const {
  const auto numbers = Numbers(FloorCeilingRecord(task, measure));
  // The record's third number is ignored.
  return {numbers[0], numbers[1]};
}

NormEntry NormsFile::Entry(int task, int measure, int age_band, int education_band) const {
  const auto numbers = Numbers(BandRecord(task, measure, age_band, education_band));
  return {numbers[0], numbers[1], numbers[2]};
}

}  // namespace velkor
