// The norms-file maker: a CSV of sample sizes, means and SDs per task,
// measure, age band and education band becomes the 12-byte-record norms
// file that examiner and review read.
//
// CSV rows (blank lines and lines starting with '#' are skipped; fields are
// separated by commas, blanks around them are dropped):
//   label,TEXT                  record 1: the norm group label (at most 12
//                               characters; review shows the part before
//                               the first blank)
//   group,NUMBER,LOWEST,HIGHEST record 2: group number and the ages of the
//                               whole sample
//   note,TEXT                   a note of at most 12 characters, kept in the
//                               records no program reads (at most 24 notes)
//   limits,TASK,MEASURE,FLOOR,CEILING
//   norm,TASK,MEASURE,AGE_BAND,EDUCATION_BAND,N,MEAN,SD
// Tasks are 1-30, measures 1-5, bands 0-3. The file covers tasks 1 to the
// highest task named; everything not given is 0.
#pragma once

#include <stdexcept>
#include <string>

namespace velkor::tools {

class NormsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The norms file's bytes; NormsError names the CSV line of a fault.
std::string MakeNormsFile(const std::string& csv);

}  // namespace velkor::tools
