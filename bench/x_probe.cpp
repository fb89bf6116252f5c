#include "bench/x_probe.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velkor::examiner::bench {
namespace {

class XProbeImpl final : public XProbe {
 public:
  explicit XProbeImpl(Display* display) : display_(display) {
    key_ = XKeysymToKeycode(display_, XK_k);
  }
  ~XProbeImpl() override { XCloseDisplay(display_); }
  void MovePointer(int x, int y) override {
    XTestFakeMotionEvent(display_, 0, x, y, 0);
    XSync(display_, False);
  }
  unsigned long Pixel(int x, int y) override {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
  }
  void PressKey() override {
    XTestFakeKeyEvent(display_, key_, True, 0);
    XFlush(display_);
    XTestFakeKeyEvent(display_, key_, False, 0);
    XFlush(display_);
  }

 private:
  Display* display_;
  KeyCode key_ = 0;
};

}  // namespace

std::unique_ptr<XProbe> XProbe::Open(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XProbeImpl>(display);
}

}  // namespace velkor::examiner::bench
