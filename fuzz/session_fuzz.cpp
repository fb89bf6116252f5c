// The examiner's whole session over a battery folder made from the input:
// the control file, the battery text file, the introduction and closing
// texts, the picture file lamp.rtn and the daily state file, in six parts
// (see SplitParts). The rest of the folder is the sample battery's (logos,
// other pictures, norms) with a fixed rt.cnf. A fixed key script answers
// the form and the screens, a simulated subject the stimuli, on the virtual
// clock with a bound on program time.
//
// Names in the input may only lead down from the scratch folder (no "/",
// no ".." beside a backslash, no backslash that could start a path at the
// root), so that what the run writes stays in it.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/errors.hpp"
#include "examiner/examination/examiner_state.hpp"
#include "examiner/examination/screens.hpp"
#include "examiner/startup/start_up.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/key_names.hpp"

using namespace velkor;

namespace {

bool StaysInFolder(std::string_view input) {
  if (input.find("..\\") != std::string_view::npos) return false;
  if (input.find("\\..") != std::string_view::npos) return false;
  if (input.find('/') != std::string_view::npos) return false;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '\\') continue;
    if (i == 0 || !std::isalnum(static_cast<unsigned char>(input[i - 1]))) return false;
  }
  return true;
}

std::vector<ScriptKey> Keys() {
  // The form (Enter: the dummy subject, Esc: done), the introduction, then
  // blanks for every instruction screen and prompt, an Esc now and then.
  std::vector<std::string> chosen = {keys::kEnter, keys::kEsc, " "};
  for (int i = 0; i < 150; ++i) chosen.push_back(i % 50 == 49 ? keys::kEsc : " ");
  std::vector<ScriptKey> script;
  for (const std::string& key : chosen) script.push_back({key, KeyName(key), 0, true});
  return script;
}

struct BatteryFile {
  const char* name;
  std::string bytes;
};

const std::vector<BatteryFile>& FixedFiles() {
  static const std::vector<BatteryFile> files = [] {
    std::vector<BatteryFile> list;
    for (const char* name : {"logo1.rtn", "logo2.rtn", "logo3.rtn", "logo4.rtn", "logo5.rtn",
                             "logo6.rtn", "logo7.rtn", "digits.rtn", "forms.rtn", "words.rtn",
                             "numbers.rtn", "memory.rtn", "noise.rtn", "degraded.rtn", "norms.nrm"})
      list.push_back({name, fuzz::SourceFile(std::string("battery/") + name)});
    list.push_back({"rt.cnf", "velkor\r\nreview\r\nrtstate.dat\r\nnorms.nrm\r\nTest Clinic, 7\r\n"});
    return list;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  if (!StaysInFolder(input)) return 0;
  const std::vector<std::string> parts = fuzz::SplitParts(input, 6);
  fuzz::EmptyScratchFolder();
  for (const BatteryFile& file : FixedFiles()) fuzz::WriteFile(file.name, file.bytes);
  mkdir("DATA", 0755);
  const char* names[] = {"control.rt", "battery.txt", "intro.txt", "closing.txt", "lamp.rtn",
                         "rtstate.dat"};
  for (size_t i = 0; i < parts.size(); ++i) fuzz::WriteFile(names[i], parts[i]);

  SubjectSettings subject;
  subject.rt_ms = 300;
  subject.sd_ms = 40;
  subject.hit = 0.9;
  subject.false_alarm = 0.1;
  // Two hours of program time is more than any battery of ours takes.
  fuzz::FuzzPc pc(Keys(), subject, 2LL * 3600 * 1'000'000'000);
  examiner::ExaminerState state(pc, "");
  try {
    try {
      examiner::RunExaminer(state);
    } catch (const FatalError& error) {
      // VELKOR_FUZZ_SHOW=1: what stopped a run, when replaying an input.
      if (std::getenv("VELKOR_FUZZ_SHOW")) std::fprintf(stderr, "stopped: %s\n", error.what());
      examiner::CloseAllFiles(state);
      examiner::ShowFatalErrorReport(state, error);
    }
  } catch (const FatalError&) {
  } catch (const KeyScriptExhausted&) {
  } catch (const fuzz::ProgramExit&) {
  }
  examiner::CloseAllFiles(state);
  return 0;
}
