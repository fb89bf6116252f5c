#include "platform/window/x_key_reader.hpp"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace velkor {
namespace {

// Above the examiner's real-time priority (10), below the kernel's
// interrupt threads (50).
constexpr int kReaderPriority = 11;

int64_t HostNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The keys the translator knows by position, by their X name (the
// keypad's under both of its names, Num Lock on and off).
SDL_Scancode ScancodeOf(KeySym sym) {
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (sym - XK_F1));
  switch (sym) {
    case XK_Home: return SDL_SCANCODE_HOME;
    case XK_Up: return SDL_SCANCODE_UP;
    case XK_Prior: return SDL_SCANCODE_PAGEUP;
    case XK_Left: return SDL_SCANCODE_LEFT;
    case XK_Right: return SDL_SCANCODE_RIGHT;
    case XK_End: return SDL_SCANCODE_END;
    case XK_Down: return SDL_SCANCODE_DOWN;
    case XK_Next: return SDL_SCANCODE_PAGEDOWN;
    case XK_Insert: return SDL_SCANCODE_INSERT;
    case XK_Delete: return SDL_SCANCODE_DELETE;
    case XK_KP_Home: case XK_KP_7: return SDL_SCANCODE_KP_7;
    case XK_KP_Up: case XK_KP_8: return SDL_SCANCODE_KP_8;
    case XK_KP_Prior: case XK_KP_9: return SDL_SCANCODE_KP_9;
    case XK_KP_Left: case XK_KP_4: return SDL_SCANCODE_KP_4;
    case XK_KP_Begin: case XK_KP_5: return SDL_SCANCODE_KP_5;
    case XK_KP_Right: case XK_KP_6: return SDL_SCANCODE_KP_6;
    case XK_KP_End: case XK_KP_1: return SDL_SCANCODE_KP_1;
    case XK_KP_Down: case XK_KP_2: return SDL_SCANCODE_KP_2;
    case XK_KP_Next: case XK_KP_3: return SDL_SCANCODE_KP_3;
    case XK_KP_Insert: case XK_KP_0: return SDL_SCANCODE_KP_0;
    case XK_KP_Delete: case XK_KP_Decimal: return SDL_SCANCODE_KP_PERIOD;
    case XK_Return: return SDL_SCANCODE_RETURN;
    case XK_KP_Enter: return SDL_SCANCODE_KP_ENTER;
    case XK_Escape: return SDL_SCANCODE_ESCAPE;
    case XK_BackSpace: return SDL_SCANCODE_BACKSPACE;
    case XK_Tab: case XK_ISO_Left_Tab: return SDL_SCANCODE_TAB;
    case XK_Pause: return SDL_SCANCODE_PAUSE;
    case XK_Break: case XK_Cancel: return SDL_SCANCODE_CANCEL;
    default: return SDL_SCANCODE_UNKNOWN;
  }
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// The character a key symbol types: Latin-1 symbols are their own code
// point, the Unicode ones carry it; nothing for the rest.
std::string TextOf(KeySym sym) {
  std::string text;
  if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) {
    AppendUtf8(text, static_cast<uint32_t>(sym));
  } else if ((sym & 0xff000000) == 0x01000000) {
    AppendUtf8(text, static_cast<uint32_t>(sym & 0x00ffffff));
  }
  return text;
}

class XKeyReaderImpl final : public XKeyReader {
 public:
  XKeyReaderImpl(Display* display, Window window, int wake[2], Deliver deliver)
      : display_(display), window_(window), deliver_(std::move(deliver)) {
    wake_[0] = wake[0];
    wake_[1] = wake[1];
    thread_ = std::thread([this] { Run(); });
  }
  ~XKeyReaderImpl() override {
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    XCloseDisplay(display_);
  }

 private:
  void Run() {
    // Where the host allows it, the reader wakes ahead of everything the
    // examiner runs, its busy loop included (it only ever waits for keys).
    sched_param param{};
    param.sched_priority = kReaderPriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
      // Events already read into Xlib's queue come first; poll only when
      // it is empty, so the time taken is when the bytes reached us.
      int64_t arrived = HostNowNs();
      if (XPending(display_) == 0) {
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        arrived = HostNowNs();
        if (XPending(display_) == 0) {
          if (fds[0].revents & (POLLHUP | POLLERR)) return;
          continue;
        }
      }
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress || event.type == KeyRelease) Handle(event.xkey, arrived);
      }
    }
  }

  void Handle(XKeyEvent& event, int64_t arrived) {
    const KeySym base = XLookupKeysym(&event, 0);
    const bool down = event.type == KeyPress;
    // Which shift, Ctrl and Alt keys are held, as the old keyboard flags
    // told left from right.
    auto hold = [&](KeySym left, KeySym right, uint16_t l, uint16_t r) {
      if (base == left) held_ = down ? (held_ | l) : (held_ & ~l);
      if (base == right) held_ = down ? (held_ | r) : (held_ & ~r);
    };
    hold(XK_Shift_L, XK_Shift_R, KMOD_LSHIFT, KMOD_RSHIFT);
    hold(XK_Control_L, XK_Control_R, KMOD_LCTRL, KMOD_RCTRL);
    hold(XK_Alt_L, XK_Alt_R, KMOD_LALT, KMOD_RALT);
    // The state the event carries is from before it; the keys held besides
    // it make it match.
    unsigned mod = 0;
    if (event.state & ShiftMask) mod |= (held_ & KMOD_SHIFT) ? (held_ & KMOD_SHIFT) : KMOD_LSHIFT;
    if (event.state & ControlMask) mod |= (held_ & KMOD_CTRL) ? (held_ & KMOD_CTRL) : KMOD_LCTRL;
    if (event.state & Mod1Mask) mod |= (held_ & KMOD_ALT) ? (held_ & KMOD_ALT) : KMOD_LALT;
    if (event.state & Mod2Mask) mod |= KMOD_NUM;
    if (event.state & LockMask) mod |= KMOD_CAPS;
    if (base == XK_Shift_L || base == XK_Shift_R || base == XK_Control_L ||
        base == XK_Control_R || base == XK_Alt_L || base == XK_Alt_R)
      mod = (mod & ~(KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) | held_;

    ArrivedKey key;
    key.down = down;
    key.host_ns = arrived;
    key.keysym.mod = static_cast<uint16_t>(mod);
    key.keysym.scancode = ScancodeOf(base);
    // Letters, digits and marks by their unshifted character, as SDL names them.
    key.keysym.sym = base >= 0x20 && base <= 0x7e ? static_cast<SDL_Keycode>(base) : SDLK_UNKNOWN;
    if (down) {
      char bytes[8];
      KeySym typed = NoSymbol;
      XLookupString(&event, bytes, sizeof bytes, &typed, nullptr);
      key.text = TextOf(typed);
    }
    deliver_(key);
  }

  Display* display_;
  Window window_;
  int wake_[2];
  Deliver deliver_;
  uint16_t held_ = 0;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<XKeyReader> XKeyReader::Start(SDL_Window* window, Deliver deliver) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  // The display SDL opened its window on.
  Display* display = XOpenDisplay(XDisplayString(info.info.x11.display));
  if (!display) return nullptr;
  const Window x_window = info.info.x11.window;
  XSelectInput(display, x_window, KeyPressMask | KeyReleaseMask);
  // Held keys repeat as presses only, as the old keyboard repeated them.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  XSync(display, False);
  int wake[2];
  if (pipe(wake) != 0) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XKeyReaderImpl>(display, x_window, wake, std::move(deliver));
}

}  // namespace velkor
