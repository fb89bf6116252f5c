#include "examiner/examination/stimulus_layout.hpp"

#include <cmath>

namespace velkor {
namespace {
int Round(double x) { return static_cast<int>(std::nearbyint(x)); }  // halves to even
}

StimulusLayout LayoutFor(int w, int h, bool interference_task) {
  StimulusLayout s;
  s.primary_x = Round(160 - w / 2.0);
  s.primary_y = Round(100 - h / 2.0);
  s.frame.left = Round((interference_task ? 146 : 148) - w / 2.0);
  s.frame.right = s.frame.left + w + 24;
  s.frame.top = Round(88 - h / 2.0);
  s.frame.bottom = s.frame.top + h + 24;
  s.text.width = Round((s.frame.right - s.frame.left + 1) / 8.0) + 1;
  s.text.height = Round((s.frame.bottom - s.frame.top + 1) / 8.0) + 1;
  s.text.left = Round((s.frame.left + 1) / 8.0);
  s.text.top = Round((s.frame.top + 1) / 8.0);
  s.text.right = s.text.width + s.text.left - 1;
  s.text.bottom = s.text.height + s.text.top - 1;
  return s;
}

bool FrameOnScreen(const StimulusLayout& s) {
  const PixelFrame& f = s.frame;
  // A picture at least one pixel wide; the top row must not be 0 either,
  // as the closing-in animation divides by it.
  return f.right - f.left > 24 && f.left >= 0 && f.right <= 319 && f.top >= 1 && f.bottom <= 199 &&
         s.text.left >= 1 && s.text.right <= 40;
}

}  // namespace velkor
