// Where a task draws: the primary place, the frame around it in pixels, the
// same frame in 40x25 character cells, and the interference places beside.
#pragma once

namespace velkor {

struct PixelFrame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct TextFrame {
  int width = 0, height = 0;  // cells W, H
  int left = 0, top = 0;      // column L, row T
  int right = 0, bottom = 0;  // column R, row B
};

struct StimulusLayout {
  int primary_x = 0, primary_y = 0;
  PixelFrame frame;
  TextFrame text;
};

// From the width and height of the last picture file loaded; interference
// tasks put the frame 2 pixels further left.
StimulusLayout LayoutFor(int width_px, int height_px, bool interference_task);

// Whether the frame of `layout` lies wholly on the screen: its pixels on the
// 320x200 graphics screen and its box characters within the 40 columns of
// the text screen.
bool FrameOnScreen(const StimulusLayout& layout);

// The offsets (dx, dy) that a place code 1-9 of the non-random mode stands
// for: 1 left-up, 2 left, 3 left-down, 4 up, 5 the primary place, 6 down,
// 7 right-up, 8 right, 9 right-down.
inline void PlaceCodeOffsets(int code, int& dx, int& dy) {
  dx = code < 4 ? -1 : (code > 6 ? 1 : 0);
  dy = code % 3 == 1 ? -1 : (code % 3 == 0 ? 1 : 0);
}

// The interference place for offsets dx, dy (each -1, 0 or +1).
inline void InterferencePlace(const StimulusLayout& layout, int dx, int dy, int& x, int& y) {
  x = layout.primary_x + 100 * dx;
  y = layout.primary_y + 40 * dy;
}

}  // namespace velkor
