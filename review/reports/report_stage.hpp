// The report step of `review`: the standard or the paged report, as the
// report-style flag says, over one report context for the whole run.
#pragma once

#include <memory>
#include <string>

#include "platform/pc.hpp"
#include "review/reports/report.hpp"

namespace velkor::review {

class ReportStage {
 public:
  // Runs one report; returns "C" (run the other one), "R" or Esc.
  std::string Run(Pc& pc, ReviewState& state);

 private:
  std::unique_ptr<Report> report_;
};

}  // namespace velkor::review
