/*
 * Draws a question on the text screen, then polls the keyboard every 50 ms until a key or the end
 * of the notice's cause settles it. The too-small notice passes two callbacks to the general one:
 * its body reads the size afresh at each drawing, and its condition repeats the check that lets a
 * large enough terminal through without asking.
 */
#include "platform/terminal_notice.hpp"

#include <chrono>
#include <thread>

namespace velkor {

bool ShowsEveryDot(TerminalCells size) {
  // Both dimensions must suffice: with a 320x200 surface the least is 160x50, so 200x49 fails.
  return size.columns == 0 || (size.columns >= kEveryDotColumns && size.rows >= kEveryDotRows);
}

bool ShowNotice(const NoticeHost& host, const std::string& headline,
                const std::function<std::vector<std::string>()>& body, const std::string& go_on_with,
                const std::function<bool()>& gone) {
  TextScreen& text = host.text;
  auto draw = [&] {
    text.SetMode(80, false);
    text.Color(7, 1);
    text.Cls();
    text.Locate(5, 4);
    text.Color(15, 1);
    text.Print("NOTICE:");
    text.Color(7, 1);
    text.PrintLine(" " + headline);
    for (const std::string& line : body()) text.PrintLine(line.empty() ? line : "   " + line);
    text.NewLine();
    text.Print("   Press 'C' to continue " + go_on_with + ", any other key to stop: ");
    host.present();
  };
  draw();
  // Keys typed before the notice was drawn must not answer it.
  host.keys.Flush();
  // Stays true when gone() ends the loop; only a key can make it false.
  bool go_on = true;
  TerminalCells size = host.size();
  for (;;) {
    std::string key = host.keys.Poll();
    if (!key.empty()) {
      go_on = key == "c" || key == "C";
      break;
    }
    // Looked at after the key, so a stop key taken in the same round still counts.
    if (gone()) break;
    if (const TerminalCells now = host.size(); !(now == size)) {
      size = now;
      host.forget();
      draw();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Either answer leaves a blank screen with a black background.
  text.Color(7, 0);
  text.Cls();
  host.present();
  return go_on;
}

bool NoticeTooSmallForEveryDot(const NoticeHost& host, const std::string& noun) {
  if (ShowsEveryDot(host.size())) return true;
  return ShowNotice(
      host, "this " + noun + " is too small to show every dot of the pictures.",
      [&] {
        const TerminalCells size = host.size();
        return std::vector<std::string>{
            "",
            "It has " + std::to_string(size.columns) + " columns and " + std::to_string(size.rows) +
                " rows. The tasks' pictures are drawn in",
            "braille dots; at this size several of their dots share one, and forms that",
            "differ in detail may look alike to the subject.",
            "",
            "Make the " + noun + " at least " + std::to_string(kEveryDotColumns) + " columns by " +
                std::to_string(kEveryDotRows) + " rows (a smaller font or a larger",
            "window; this notice then goes on by itself), or give the examination in a",
            "window (VELKOR_DISPLAY=window)."};
      },
      "at this size", [&] { return ShowsEveryDot(host.size()); });
}

}  // namespace velkor
