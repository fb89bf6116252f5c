// review: scores one results file against the norms and shows the results.
#include <string>
#include <vector>

#include "platform/pc.hpp"
#include "platform/program_main.hpp"
#include "review/reports/report_stage.hpp"
#include "review/scoring/startup.hpp"

int main(int argc, char** argv) {
  std::unique_ptr<velkor::Pc> pc = velkor::MakePc("review");
  const std::vector<std::string> args(argv + 1, argv + argc);
  velkor::review::ReviewState state;
  velkor::review::ReportStage reports;
  velkor::RunProgram(
      *pc,
      [&] {
        pc->Text().SetMode(80, false);
        // review takes keys, never typed text: no cursor on its pages.
        pc->Text().ShowCursor(false);
        const int status = velkor::review::RunReview(
            *pc, state, args,
            [&](velkor::Pc& machine, velkor::review::ReviewState& s) { return reports.Run(machine, s); });
        // Said once the terminal is the host's again.
        const std::string notice = velkor::review::ReportFilesNoticePending(state);
        if (!notice.empty()) pc->Exit(status, notice);
        return status;
      },
      [&](const velkor::FatalError& error) {
        velkor::TextScreen& screen = pc->Text();
        screen.Color(7, 0);
        screen.Cls();
        screen.PrintLine(error.what());
        screen.PrintLine("review has stopped.");
      });
}
