// A small program of ours that drives the machine layer the way the real
// programs do, so that the layer can be tested end to end (and tried by hand
// in a terminal): `pcprobe keys` shows a screen and names every key pressed
// until Esc; `pcprobe graphics WORD` shows the graphics screen with a word
// picture; the other modes each exercise one service.
#include <cstdio>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "platform/font8x8.hpp"
#include "platform/graphics_surface.hpp"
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

// A word drawn in the 8x8 font, each pixel `scale` x `scale`, as a picture
// in the old bitmap layout.
std::vector<uint16_t> WordPicture(const std::string& word, int scale, int colour) {
  int width = static_cast<int>(word.size()) * 8 * scale, height = 8 * scale;
  return PackPicture(width, height, [&](int x, int y) {
    const Glyph& glyph = FontGlyph(static_cast<uint8_t>(word[x / (8 * scale)]));
    return (glyph[y / scale] & (0x80 >> (x / scale % 8))) ? colour : 0;
  });
}

// The graphics screen: a word picture in a frame, drawn and erased by
// exclusive-or at each key, a spark of the frame animation, a line of text.
int GraphicsShow(Pc& pc, const std::string& word) {
  TextScreen& text = pc.Text();
  Graphics& gfx = pc.Gfx();
  text.SetCursorShape(7, 7);
  text.ShowCursor(false);
  text.SetMode(40, true);
  gfx.SetBackground(1);
  gfx.SetPalette(1);
  text.Cls();
  text.Color(2, 0);
  text.Locate(2, 3);
  text.Print("pcprobe graphics: keys, Esc ends");
  auto picture = WordPicture(word, 2, 3);
  int w = picture[0] / 2, h = picture[1];
  int x = 160 - w / 2, y = 100 - h / 2;
  gfx.Box(x - 12, y - 12, x + w + 11, y + h + 11, 3, BoxStyle::Outline);
  gfx.Draw("bm20,180c14u3d3d3u3e3g3f3h3g3e3h3f3");
  bool shown = false;
  for (;;) {
    pc.Screen().WaitRetraceStart();
    PictureStatus status = gfx.XorPicture(x, y, picture);
    if (status != PictureStatus::Drawn) {
      text.Locate(24, 1);
      text.Print(std::string(DescribePictureStatus(status)).substr(0, 39));
    }
    shown = !shown;
    if (shown) pc.Screen().MarkStimulusOnset();
    if (pc.Keys().Read() == keys::kEsc) break;
  }
  text.SetMode(80, false);
  text.Color(7, 0);
  text.PrintLine(shown ? "bye, word shown" : "bye, word erased");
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
        if (mode == "graphics") return GraphicsShow(*pc, args.size() > 1 ? args[1] : "HOUSE");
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
