/*
 * Draws the frame around the stimulus area, at once or by animation, in characters or in pixels.
 * The frame routines take their geometry from state.Stimuli.Layout, so the task must have been
 * placed first. DrawInstructionFrame picks one of two animations for the screen at hand; each
 * moves its pieces with Pause between the steps and then redraws the finished frame, which covers
 * gaps the movement left. ShowStimulusScreen later replaces all this with a cleared graphics
 * screen and the box.
 */
#include "examiner/tasks/frames.hpp"

#include <cmath>
#include <string>

#include "common/compiler_faults.hpp"

namespace velkor::examiner {
namespace {

constexpr char kHorizontal[] = "\xC4";  // ─
constexpr char kVertical[] = "\xB3";    // │

void Put(TextScreen& text, int row, int column, const std::string& s) {
  text.Locate(row, column);
  text.Print(s);
}

void StartTextFrame(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.Color(15, state.BackgroundColour);
  text.ShowCursor(false);
}

// The beam: a line from (2, 200), below the lower left corner, to (x, y).
void Beam(Graphics& g, int x, int y, int colour) {
  // This only places the pen. A second call with colour 0 along the same path wipes the beam, and
  // with it whatever pixels the beam crossed.
  g.Draw("bm2,200");
  g.LineTo(x, y, colour);
}

void Spark(Graphics& g, int x, int y, const char* macro) {
  g.Draw("bm" + std::to_string(x) + "," + std::to_string(y));
  g.Draw(macro);
}

}  // namespace

void Pause(ExaminerState& state, double ms) {
  LoopClock& clock = state.Clock;
  // An uncalibrated clock would make the wait endless.
  if (!(clock.DelayRes > 0)) return;
  // The quotient need not be whole and the loop runs until it is reached, so waits round up: 10 ms
  // at a DelayRes of 3 is 3.33, hence four steps. StepCount belongs to the shared clock, so a
  // count that a caller keeps there is lost.
  const double steps = ms / clock.DelayRes;
  clock.StepCount = 0;
  while (clock.StepCount < steps) clock.ClockStep();
}

void DrawFrameBox(ExaminerState& state) {
  const PixelFrame& f = state.Stimuli.Layout.frame;
  state.pc.Gfx().Box(f.left, f.top, f.right, f.bottom, 3, BoxStyle::Outline);
}

void DrawPlainTextFrame(ExaminerState& state) {
  StartTextFrame(state);
  TextScreen& text = state.pc.Text();
  const TextFrame& t = state.Stimuli.Layout.text;
  const int inner = t.width - 2;
  std::string bar;
  for (int i = 0; i < inner; ++i) bar += kHorizontal;
  Put(text, t.top, t.left, "\xDA" + bar + "\xBF");
  VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
  const std::string middle = kVertical + std::string(inner, ' ') + kVertical;
  VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
  for (int row = t.top + 1; row <= t.bottom - 1; ++row) Put(text, row, t.left, middle);
  Put(text, t.bottom, t.left, "\xC0" + bar + "\xD9");
  text.Locate(1, 1);
}

// Each piece grows from the screen border, then slides by drawing a cell in front and blanking one
// behind, until its start has passed the frame's first column or row. With W 9, H 8, L 16 and T 9
// the top piece grows for 8 passes and slides for 16, so c is 17 after pass 24; the left piece
// brings d to 10 in that same pass.
void RunTextAnimation1(ExaminerState& state) {
  StartTextFrame(state);
  TextScreen& text = state.pc.Text();
  const TextFrame& t = state.Stimuli.Layout.text;
  const int W = t.width, H = t.height, L = t.left, T = t.top, R = t.right, B = t.bottom;
  int a = 0, c = 1;         // the top and bottom pieces: length, start
  int b = 0, d = 1, k = 0;  // the left and right pieces: length, start, half-step
  while (!(c > L && d > T)) {
    if (c <= L) {
      if (a <= W - 2) {
        ++a;
        Put(text, T, c + a - 1, kHorizontal);
        Put(text, B, 40 - c - a, kHorizontal);
      } else {
        ++c;
        Put(text, T, c - 1, " ");
        Put(text, T, c + a - 1, kHorizontal);
        Put(text, B, 42 - c, " ");
        Put(text, B, 42 - c - a, kHorizontal);
      }
    }
    if (d <= T) {
      // k is not cleared while the sides grow, so from the second pass on they grow in every pass.
      // Clearing it after each slide makes them slide in every second pass only.
      ++k;
      if (k > 1) {
        if (b < H - 2) {
          ++b;
          Put(text, d + b - 1, L, kVertical);
          Put(text, 24 - d - b, R, kVertical);
        } else {
          ++d;
          Put(text, d - 1, L, " ");
          Put(text, b + d - 1, L, kVertical);
          Put(text, 26 - d, R, " ");
          Put(text, 26 - d - b, R, kVertical);
          k = 0;
        }
      }
    }
    Pause(state, 10);
  }
  // The pieces end inside the frame only when it is centred on the screen;
  // a frame a column or a row off centre would keep a stray piece beside it.
  for (int column = 1; column <= 40; ++column) {
    if (column >= L && column <= R) continue;
    Put(text, T, column, " ");
    Put(text, B, column, " ");
  }
  for (int row = 1; row <= kRows; ++row) {
    if (row >= T && row <= B) continue;
    Put(text, row, L, " ");
    Put(text, row, R, " ");
  }
  DrawPlainTextFrame(state);
}

// The side pieces keep to rows T + 1 to B - 1 and the bars stay outside them, so no piece blanks
// another. A frame at pixel (128, 73) gives 128 / 73 = 1.75, so n is 2. With L 16, T 9, R 24 and B
// 16 the sides then need 14 and 16 passes and the bars 8 * 2 and 9 * 2, so the loop ends after 18.
void RunTextAnimation2(ExaminerState& state) {
  StartTextFrame(state);
  TextScreen& text = state.pc.Text();
  const StimulusLayout& layout = state.Stimuli.Layout;
  const TextFrame& t = layout.text;
  const int W = t.width, L = t.left, T = t.top, R = t.right, B = t.bottom;
  int c1 = 1, c2 = 40, r1 = 1, r2 = 25, top_steps = 0, bottom_steps = 0;
  // Horizontal steps per vertical step; the frame's top row is never 0.
  const int n = static_cast<int>(
      std::nearbyint(static_cast<double>(layout.frame.left) / layout.frame.top));
  const std::string blanks(W, ' ');
  std::string bar;
  for (int i = 0; i < W; ++i) bar += kHorizontal;
  while (!(c1 >= L - 1 && r1 >= T && r2 <= B && c2 <= R)) {
    if (c1 < L - 1) {
      ++c1;
      for (int row = T + 1; row <= B - 1; ++row) Put(text, row, c1, std::string(" ") + kVertical);
    }
    if (c2 > R) {
      --c2;
      for (int row = T + 1; row <= B - 1; ++row) Put(text, row, c2, std::string(kVertical) + " ");
    }
    if (r1 < T && ++top_steps >= n) {
      top_steps = 0;
      Put(text, r1, L, blanks);
      ++r1;
      Put(text, r1, L, bar);
    }
    if (r2 > B && ++bottom_steps >= n) {
      bottom_steps = 0;
      Put(text, r2, L, blanks);
      --r2;
      Put(text, r2, L, bar);
    }
    Pause(state, 10);
  }
  DrawPlainTextFrame(state);
}

void RunGraphicsAnimation1(ExaminerState& state) {
  Graphics& g = state.pc.Gfx();
  const PixelFrame& f = state.Stimuli.Layout.frame;
  const int left = f.left, top = f.top, right = f.right, bottom = f.bottom;
  for (int x = left + 1; x <= right - 4; x += 5) {
    Beam(g, x + 5, top, 3);
    Spark(g, x + 5, top, kSparkMacro);
    Pause(state, 5);
    Spark(g, x + 5, top, kSparkEraserMacro);
    // The segment comes after the eraser because the star reaches 3 pixels back into it. Its first
    // point relights the pixel that the previous beam's wipe took from the edge.
    g.Point(x, top, 3);
    g.LineTo(x + 5, top, 3);
    Pause(state, 2);
    Beam(g, x + 5, top, 0);
  }
  g.Line(left, top, right, top, 3);
  Pause(state, 50);
  for (int y = top; y <= bottom; y += 5) {
    Beam(g, right, y, 3);
    g.Point(right, y, 3);
    g.LineTo(right, top + 5, 3);
    Pause(state, 2);
    Beam(g, right, y, 0);
  }
  g.Line(right, top, right, bottom, 3);
  Pause(state, 50);
  for (int x = right; x >= left + 5; x -= 5) {
    // The beam ends one row below the edge, so wiping it leaves the edge alone.
    Beam(g, x, bottom + 1, 3);
    g.Point(x, bottom, 3);
    g.LineTo(x - 5, bottom, 3);
    Pause(state, 2);
    Beam(g, x, bottom + 1, 0);
  }
  g.Line(right, bottom, left, bottom, 3);
  Pause(state, 50);
  for (int y = bottom; y >= top; y -= 5) {
    Beam(g, left, y, 3);
    // Near the lower corner the spark's eraser would cut into the finished bottom edge.
    if (y < bottom - 5) {
      Spark(g, left, y, kSparkMacro);
      Pause(state, 5);
      Spark(g, left, y, kSparkEraserMacro);
    }
    g.Point(left, y, 3);
    g.LineTo(left, bottom - 5, 3);
    Pause(state, 2);
    Beam(g, left, y, 0);
  }
  g.Line(left, bottom, left, top, 3);
  Pause(state, 50);
  DrawFrameBox(state);
}

void RunGraphicsAnimation2(ExaminerState& state) {
  Graphics& g = state.pc.Gfx();
  const PixelFrame& f = state.Stimuli.Layout.frame;
  const int left = f.left, top = f.top, right = f.right, bottom = f.bottom;
  // A moving line is one pixel shorter than its edge: rows 73 to 127 are 55 pixels, hh is 53 and
  // the line covers 54. This keeps the sliding lines and their wipes off edges already in place.
  // The top left and bottom right corners stay open until DrawFrameBox closes them.
  const int hh = bottom - top - 1, ww = right - left - 1;
  auto vertical = [&](int x, int y, int colour) { g.Line(x, y, x, y + hh, colour); };
  auto horizontal = [&](int x, int y, int colour) { g.Line(x, y, x + ww, y, colour); };
  for (int y = 0; y <= top; ++y) {
    vertical(left, y, 3);
    Pause(state, 1);
    vertical(left, y, 0);
  }
  vertical(left, top + 1, 3);
  Pause(state, 50);
  for (int y = 200; y >= top + 1; --y) {
    vertical(right, y, 3);
    Pause(state, 1);
    vertical(right, y, 0);
  }
  vertical(right, top, 3);
  Pause(state, 50);
  for (int x = 0; x <= left; ++x) {
    horizontal(x, top, 3);
    Pause(state, 1);
    horizontal(x, top, 0);
  }
  horizontal(left + 1, top, 3);
  Pause(state, 50);
  for (int x = 320; x >= left + 1; --x) {
    horizontal(x, bottom, 3);
    Pause(state, 1);
    horizontal(x, bottom, 0);
  }
  horizontal(left, bottom, 3);
  Pause(state, 50);
  DrawFrameBox(state);
}

int ChooseFrameAnimation(ExaminerState& state) {
  return static_cast<int>(std::floor(2 * state.Random.NextRandom())) + 1;
}

void DrawInstructionFrame(ExaminerState& state) {
  // Drawn before the kind of screen is looked at, so either machine uses up one random number
  // here.
  const int choice = ChooseFrameAnimation(state);
  if (state.VgaPresent) {
    if (choice == 1)
      RunTextAnimation1(state);
    else
      RunTextAnimation2(state);
  } else {
    if (choice == 1)
      RunGraphicsAnimation1(state);
    else
      RunGraphicsAnimation2(state);
  }
}

void ShowStimulusScreen(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  if (state.VgaPresent) {
    text.SetMode(40, true);
    state.pc.Gfx().SetBackground(state.BackgroundColour);
  }
  text.Cls();
  DrawFrameBox(state);
}

}  // namespace velkor::examiner
