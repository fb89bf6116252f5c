// review from start-up to its report files, over a folder made from the
// input: the command line, the daily state file, the results file, the
// battery's control file and the keys, in five parts (see SplitParts). The
// command line is none, "/I" or one name; the state file names the results
// file, which is also in the control file's data folder. Keys are letters
// of the report prompts; with none a fixed tour of both reports writes
// review.prn, review.txt and review.png.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/errors.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/key_names.hpp"
#include "review/reports/report_stage.hpp"
#include "review/scoring/startup.hpp"

using namespace velkor;

namespace {

std::vector<ScriptKey> Keys(const std::string& letters) {
  static const std::vector<std::string> named = {keys::kEnter, keys::kEsc, keys::kDown, keys::kUp,
                                                 keys::kPgDn,  keys::kHome, keys::kEnd};
  std::vector<std::string> chosen;
  if (letters.empty()) {
    chosen = {"d", keys::kEnter, keys::kEnter, keys::kEnter, keys::kEnter, keys::kEnter,
              keys::kEnter, "c", "d", "p", "x", "c", keys::kEsc, keys::kEsc};
  } else {
    for (const char c : letters) {
      const auto byte = static_cast<uint8_t>(c);
      chosen.push_back(byte >= 0xF0 ? named[(byte - 0xF0) % named.size()] : std::string(1, c));
    }
  }
  std::vector<ScriptKey> script;
  for (const std::string& key : chosen) script.push_back({key, KeyName(key), 0, false});
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(fuzz::AsText(data, size), 5);
  static const std::string norms = fuzz::SourceFile("battery/norms.nrm");
  fuzz::EmptyScratchFolder();
  fuzz::WriteFile("rt.cnf", "velkor\r\nreview\r\nHANDOFF.RT\r\nNORMS.BIN\r\nTest Site, 12\r\n");
  fuzz::WriteFile("NORMS.BIN", norms);
  fuzz::WriteFile("HANDOFF.RT", parts[1]);
  fuzz::WriteFile("CONTROL.RT", parts[3]);
  mkdir("RTDATA", 0755);
  fuzz::WriteFile("RTDATA/00042-1.DAT", parts[2]);
  fuzz::WriteFile("00043-1.DAT", parts[2]);
  std::vector<std::string> args;
  if (!parts[0].empty()) args.push_back(parts[0]);
  fuzz::FuzzPc pc(Keys(parts[4]), std::nullopt);
  review::ReviewState state;
  review::ReportStage reports;
  try {
    pc.Text().SetMode(80, false);
    review::RunReview(pc, state, args,
                      [&](Pc& machine, review::ReviewState& s) { return reports.Run(machine, s); });
  } catch (const FatalError&) {
  } catch (const KeyScriptExhausted&) {
  } catch (const fuzz::ProgramExit&) {
  }
  return 0;
}
