/*
 * Builds the report context on the first run, then hands it to whichever report `standard_report`
 * selects at each call.
 */
#include "review/reports/report_stage.hpp"

#include "review/reports/paged_report.hpp"
#include "review/reports/standard_report.hpp"

namespace velkor::review {

Report::Report(Pc& pc_in, ReviewState& state_in) : pc(pc_in), state(state_in), out(pc_in) {
  view = state.means_and_medians ? View::kAlternate : View::kStandard;
  score_column = state.z_score_column ? ScoreColumn::kZScore : ScoreColumn::kOff;
}

std::string ReportStage::Run(Pc& pc, ReviewState& state) {
  // Later calls keep this context with its first references, so that `pc` and `state` must outlive
  // the stage.
  if (!report_) report_ = std::make_unique<Report>(pc, state);
  return state.standard_report ? StandardReport(*report_) : PagedReport(*report_);
}

}  // namespace velkor::review
