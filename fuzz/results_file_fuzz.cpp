// A results file as review takes it: read against the sample battery's
// norms, scored block by block, and written out in every report view and
// page (into the channel only; nothing reaches the disk).
#include "common/errors.hpp"
#include "fuzz/fuzz_support.hpp"
#include "review/reports/paged_report.hpp"
#include "review/reports/standard_report.hpp"
#include "review/scoring/results_reader.hpp"
#include "review/scoring/scores.hpp"

using namespace velkor;
using namespace velkor::review;

namespace {
NormTable* norms = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  norms = new NormTable(LoadNormTable(VELKOR_SOURCE_DIR "/battery/norms.nrm", "30", "12", false));
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPc pc;
  ReviewState state;
  state.norms = *norms;
  try {
    state.exam = ParseExamRecord(std::string(fuzz::AsText(data, size)), "FUZZ.DAT", state.norms);
  } catch (const FatalError&) {
    return 0;
  }
  try {
    state.scores.follow_up = SummarizeExam(state.exam);
    for (const TaskBlock& block : state.exam.blocks) {
      for (int m = 1; m <= kMeasures; ++m) ReadMeasureField(block, m);
    }
    FormatExamDate(state.exam.ResultLine(1));
    Report report(pc, state);
    report.out.OpenFile("review.txt");
    for (View view : {View::kStandard, View::kAlternate, View::kGraph}) {
      report.view = view;
      WriteStandardPass(report);
    }
    for (int page = 1; page <= review::kPages; ++page) {
      report.page_number = page;
      WritePage(report);
    }
  } catch (const FatalError&) {
  } catch (const fuzz::ProgramExit&) {
  }
  return 0;
}
