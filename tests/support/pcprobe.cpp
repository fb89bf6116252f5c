// A small program of ours that drives the machine layer the way the real
// programs do, so that the layer can be tested end to end (and tried by hand
// in a terminal): `pcprobe keys` shows a screen and names every key pressed
// until Esc; the other modes each exercise one service.
#include <cstdio>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "platform/key_names.hpp"
#include "platform/pc.hpp"
#include "platform/program_main.hpp"

using namespace velkor;

namespace {

void Frame(TextScreen& text) {
  text.Color(7, 1);
  text.Cls();
  text.Color(15, 1);
  text.Locate(2, 3);
  text.Print("\xC9");
  for (int i = 0; i < 30; ++i) text.Print("\xCD");
  text.Print("\xBB");
  text.Locate(3, 3);
  text.Print("\xBA pcprobe: press keys, Esc ends \xBA");
  text.Locate(4, 3);
  text.Print("\xC8");
  for (int i = 0; i < 30; ++i) text.Print("\xCD");
  text.Print("\xBC");
  text.Color(14, 1);
  text.Locate(5, 3);
  text.Print("\xB0\xB1\xB2\xDB \x18\x19\x1A\x1B \xE1 \x9B\x9C");
  text.Color(23, 4);
  text.Print(" blink ");
  text.Color(7, 1);
  text.Locate(7, 1);
}

int Keys(Pc& pc) {
  Frame(pc.Text());
  for (;;) {
    std::string key = pc.Keys().Read();
    pc.Text().PrintLine("key: " + KeyName(key) +
                        (pc.Keys().Shift().insert ? " (insert on)" : ""));
    if (key == keys::kEsc) break;
  }
  pc.Text().PrintLine("bye");
  return 0;
}

// Polls until a key comes and reports when (program clock, whole ms).
int PollTimes(Pc& pc, int count) {
  for (int i = 0; i < count; ++i) {
    std::string key;
    while ((key = pc.Keys().Poll()).empty()) pc.Time().BusyLoop(100000);
    pc.Text().PrintLine(KeyName(key) + " at " +
                        std::to_string(pc.Time().MonotonicNs() / 1'000'000) + " ms");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto pc = MakePc("pcprobe");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string mode = args.empty() ? "keys" : args[0];
  RunProgram(
      *pc,
      [&]() -> int {
        pc->System().BeginCriticalSection();
        if (mode == "keys") return Keys(*pc);
        if (mode == "poll") return PollTimes(*pc, args.size() > 1 ? std::stoi(args[1]) : 1);
        if (mode == "fatal") throw FatalError("File not found", "MISSING.DAT");
        if (mode == "print") {
          PrinterStatus status = pc->Print().Write(args.size() > 1 ? args[1] + "\r\n" : "");
          if (status == PrinterStatus::Ok) status = pc->Print().Finish();
          pc->Text().PrintLine(status == PrinterStatus::Ok ? "printed" : "printer not ready");
          return status == PrinterStatus::Ok ? 0 : 4;
        }
        if (mode == "handover") {
          std::vector<std::string> rest(args.begin() + 2, args.end());
          std::string why = pc->HandOver(args.at(1), rest);
          pc->Text().PrintLine("cannot start: " + why);
          std::fprintf(stderr, "%s\n", why.c_str());
          return 1;
        }
        if (mode == "sound") {
          pc->Sound().Tone(440, 9.1);
          pc->Sound().Beep();
          pc->Sound().Play("T120 O3 C D E");
          pc->Text().PrintLine("after sounds at " +
                               std::to_string(pc->Time().MonotonicNs() / 1'000'000) + " ms");
          return 0;
        }
        pc->Text().PrintLine("unknown mode " + mode);
        return 2;
      },
      [&](const FatalError& error) {
        pc->Text().Color(7, 0);
        pc->Text().Cls();
        pc->Text().PrintLine("Error: " + error.Error() + " " + error.Subject());
      });
}
