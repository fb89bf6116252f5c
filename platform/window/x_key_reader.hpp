// Key presses read straight from the X server on a thread of their own, so
// that a key reaches the keyboard ring the moment it arrives, whatever the
// display thread is doing (a present can block it for many milliseconds).
// The events are turned into the SDL form the key translator takes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velkor {

// One key event as it arrived: the key as SDL would name it, the text it
// types (UTF-8; empty for keys that type nothing), whether it was a press,
// and the host's monotonic time when our process read it.
struct ArrivedKey {
  SDL_Keysym keysym{};
  std::string text;
  bool down = true;
  int64_t host_ns = 0;
};

class XKeyReader {
 public:
  using Deliver = std::function<void(const ArrivedKey&)>;
  // Reads the keys of `window` through an X connection of its own, handing
  // each to `deliver` on the reader's thread; null when the window is not
  // on X or the display cannot be opened (SDL's key events serve then).
  static std::unique_ptr<XKeyReader> Start(SDL_Window* window, Deliver deliver);
  virtual ~XKeyReader() = default;
};

}  // namespace velkor
