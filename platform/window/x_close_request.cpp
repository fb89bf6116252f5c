// The close request a window manager sends when its close button is
// clicked, for a display that has no window manager. Apart from the tests
// because Xlib's macros clash with theirs.
#include <X11/Xlib.h>

bool SendCloseRequest(const char* display, unsigned long window) {
  ::Display* x = XOpenDisplay(display);
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, window, False, NoEventMask, &event);
  XCloseDisplay(x);
  return true;
}
