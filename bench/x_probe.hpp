// The benchmark's eyes and fingers on an X display: one pixel of the screen
// read, a key pressed and released through XTest. Kept apart so that the X
// headers' macros stay out of the examiner's code.
#pragma once

#include <memory>
#include <string>

namespace velkor::examiner::bench {

class XProbe {
 public:
  // Null when the display cannot be opened or has no XTest.
  static std::unique_ptr<XProbe> Open(const std::string& display);
  virtual ~XProbe() = default;
  virtual void MovePointer(int x, int y) = 0;
  virtual unsigned long Pixel(int x, int y) = 0;
  // Sends the press (and flushes it to the server), then the release.
  virtual void PressKey() = 0;
};

}  // namespace velkor::examiner::bench
