// The examiner's notices of what the host's terminal (or console) cannot
// show, drawn on the text screen before an examination: the same words and
// keys on every host.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/pc.hpp"

namespace velkor {

struct TerminalCells {
  int columns = 0, rows = 0;  // 0 columns: the terminal does not tell
  bool operator==(const TerminalCells&) const = default;
};

// The size at which the graphics screen gets one braille dot a pixel
// (2 x 4 dots a cell).
inline constexpr int kEveryDotColumns = kGraphicsWidth / 2, kEveryDotRows = kGraphicsHeight / 4;
// A terminal that does not tell its size is not judged.
bool ShowsEveryDot(TerminalCells size);

// What a notice needs of its backend.
struct NoticeHost {
  TextScreen& text;
  Keyboard& keys;
  std::function<void()> present;      // brings the terminal up to date
  std::function<void()> forget;       // the terminal may have lost what it showed
  std::function<TerminalCells()> size;  // asked again while the notice waits
};

// A notice: C goes on (true), any other key stops; it goes on by itself
// once `gone` says its cause has gone. Drawn again when the terminal is
// resized.
bool ShowNotice(const NoticeHost& host, const std::string& headline,
                const std::function<std::vector<std::string>()>& body, const std::string& go_on_with,
                const std::function<bool()>& gone);

// The notice of a terminal too small for every dot of the pictures, for a
// `noun` ("terminal", "console window"); true to go on (also when it is not
// too small).
bool NoticeTooSmallForEveryDot(const NoticeHost& host, const std::string& noun);

}  // namespace velkor
