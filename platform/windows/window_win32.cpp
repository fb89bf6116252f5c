// The window machine on Windows: the same machine as on the other hosts
// (window_pc.hpp), drawn into a native window. Two threads of ours own the
// window's sides: the window's own thread takes its messages (the keys,
// each stamped from the performance counter as it arrives, and closing it),
// the display thread draws every display frame and waits for the next
// composition (vsync), where the onsets of that frame are stamped. The
// speaker plays as a square wave through the system's wave output.
#include <windows.h>

#include <dwmapi.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "platform/key_names.hpp"
#include "platform/music.hpp"
#include "platform/terminal_text.hpp"
#include "platform/units.hpp"
#include "platform/window/window_open.hpp"
#include "platform/window/window_pc.hpp"
#include "platform/windows/window_keys_win32.hpp"

namespace velkor {
namespace {

constexpr wchar_t kWindowClass[] = L"VelkorWindow";

}  // namespace

int64_t WindowHostNowNs() { return PerformanceCounterNs(); }

namespace {

// Ctrl-C, Ctrl-Break and closing the window end the program as Ctrl-C does
// in its console.
void Interrupt() { BreakAsConsoleDoes(); }

unsigned ModifiersNow() {
  unsigned m = 0;
  if (GetKeyState(VK_LSHIFT) & 0x8000) m |= kLeftShiftHeld;
  if (GetKeyState(VK_RSHIFT) & 0x8000) m |= kRightShiftHeld;
  if (GetKeyState(VK_CONTROL) & 0x8000) m |= kCtrlHeld;
  if (GetKeyState(VK_MENU) & 0x8000) m |= kAltHeld;
  if (GetKeyState(VK_NUMLOCK) & 1) m |= kNumLockOn;
  if (GetKeyState(VK_CAPITAL) & 1) m |= kCapsLockOn;
  if (GetKeyState(VK_SCROLL) & 1) m |= kScrollLockOn;
  return m;
}

std::wstring WideName(const std::string& name) {
  return std::wstring(name.begin(), name.end());  // our program names are ASCII
}

// The window's own thread: makes the window and takes its messages until
// it is told to go.
struct MessageSide {
  WindowPc* pc = nullptr;
  std::function<void(std::string, int64_t, unsigned)> arrived;
  Win32KeyTranslator translator;
  HWND window = nullptr;
  bool fullscreen = false;
  std::string title;
  std::string problem;
};

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* side = reinterpret_cast<MessageSide*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  const int64_t arrived_ns = WindowHostNowNs();
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (!side) break;
      const bool extended = (lparam >> 24) & 1;
      Win32Key key = side->translator.KeyDown(static_cast<unsigned>(wparam), extended, ModifiersNow());
      if (key.interrupt) Interrupt();
      side->arrived(std::move(key.key), arrived_ns, ModifiersNow());
      return 0;  // Alt is ours: no system menu
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (side) side->arrived({}, arrived_ns, ModifiersNow());
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      if (side) side->arrived(side->translator.Character(static_cast<uint32_t>(wparam)), arrived_ns, ModifiersNow());
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        SetCursor(nullptr);  // no mouse pointer over the subject's screen
        return TRUE;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // the display thread paints every pixel
    case WM_CLOSE:
      Interrupt();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool WindowDisplayNamed() { return true; }

bool WindowBackendBuilt() { return true; }

bool WindowDisplayPossible() { return GetSystemMetrics(SM_CXSCREEN) > 0; }

std::unique_ptr<Pc> OpenWindowPc(PcSettings settings, bool fullscreen, std::string& problem) {
  try {
    return std::make_unique<WindowPc>(std::move(settings), fullscreen);
  } catch (const WindowUnavailable& error) {
    problem = error.what();
    return nullptr;
  }
}

// ---------------------------------------------------------------- display thread

namespace {

// The speaker through the wave output: a few short buffers kept full from
// the display thread's frames, so that a tone starts within a frame or two.
class WaveOut {
 public:
  explicit WaveOut(SquareWave& wave) : wave_(wave) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kWindowSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kWindowSampleRate * 2;
    if (waveOutOpen(&device_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) device_ = nullptr;
    for (size_t i = 0; device_ && i < kBuffers; ++i) {
      headers_[i].lpData = reinterpret_cast<LPSTR>(samples_[i].data());
      headers_[i].dwBufferLength = static_cast<DWORD>(samples_[i].size() * 2);
      waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
      headers_[i].dwFlags |= WHDR_DONE;
    }
  }
  ~WaveOut() {
    if (!device_) return;
    waveOutReset(device_);
    for (auto& header : headers_) waveOutUnprepareHeader(device_, &header, sizeof(WAVEHDR));
    waveOutClose(device_);
  }
  bool Open() const { return device_ != nullptr; }
  void TopUp() {
    if (!device_) return;
    for (size_t i = 0; i < kBuffers; ++i) {
      if (!(headers_[i].dwFlags & WHDR_DONE)) continue;
      wave_.Render(std::span<int16_t>(samples_[i].data(), samples_[i].size()));
      headers_[i].dwFlags &= ~WHDR_DONE;
      waveOutWrite(device_, &headers_[i], sizeof(WAVEHDR));
    }
  }

 private:
  static constexpr size_t kBuffers = 4;
  SquareWave& wave_;
  HWAVEOUT device_ = nullptr;
  std::array<WAVEHDR, kBuffers> headers_{};
  std::array<std::array<int16_t, 512>, kBuffers> samples_{};
};

}  // namespace

void WindowPc::DisplayThread(bool fullscreen) {
  MessageSide side;
  side.pc = this;
  side.fullscreen = fullscreen;
  side.arrived = [this](std::string typed, int64_t host_ns, unsigned modifiers) {
    KeyArrived(std::move(typed), HostToProgramNs(host_ns), modifiers);
  };
  // The window's own thread: the window belongs to the thread that makes
  // it, and its messages come to that thread alone.
  std::mutex made_mutex;
  std::condition_variable made;
  bool made_done = false;
  DWORD message_thread_id = 0;
  std::thread messages([&] {
    message_thread_id = GetCurrentThreadId();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.hInstance = instance;
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = kWindowClass;
    RegisterClassExW(&window_class);
    RECT work{0, 0, 640, 480};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    DWORD style = WS_OVERLAPPEDWINDOW;
    RECT place{0, 0, 640, 480};
    if (fullscreen) {
      style = WS_POPUP;
      place = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    } else {
      // The largest whole multiple of the 640x480 picture that fits.
      const int scale = std::max(1L, std::min((work.right - work.left) / 640, (work.bottom - work.top) / 480));
      place = {0, 0, 640 * scale, 480 * scale};
      AdjustWindowRect(&place, style, FALSE);
      const int w = place.right - place.left, h = place.bottom - place.top;
      place.left = work.left + std::max(0L, (work.right - work.left - w) / 2);
      place.top = work.top + std::max(0L, (work.bottom - work.top - h) / 2);
      place.right = place.left + w;
      place.bottom = place.top + h;
    }
    side.window = CreateWindowExW(0, kWindowClass, WideName(ProgramName()).c_str(), style, place.left, place.top,
                                  place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                                  instance, &side);
    if (!side.window) side.problem = "cannot open a window (error " + std::to_string(GetLastError()) + ")";
    {
      std::lock_guard lock(made_mutex);
      made_done = true;
    }
    made.notify_all();
    if (!side.window) return;
    ShowWindow(side.window, SW_SHOW);
    SetForegroundWindow(side.window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    DestroyWindow(side.window);
  });
  {
    std::unique_lock lock(made_mutex);
    made.wait(lock, [&] { return made_done; });
  }
  if (!side.window) {
    messages.join();
    std::lock_guard lock(mutex_);
    open_problem_ = side.problem;
    ready_ = true;
    frame_begun_.notify_all();
    return;
  }

  WaveOut sound(wave_);
  if (!sound.Open()) std::fprintf(stderr, "%s: no sound: no wave output device\n", ProgramName().c_str());
  timeBeginPeriod(1);

  HDC screen = GetDC(side.window);
  int refresh_hz = GetDeviceCaps(screen, VREFRESH);
  const int64_t period_ns = 1'000'000'000 / (refresh_hz > 1 ? refresh_hz : 60);
  BOOL composing = FALSE;
  const bool vsync = DwmIsCompositionEnabled(&composing) == S_OK && composing;

  {
    std::lock_guard lock(mutex_);
    ready_ = true;
    running_ = true;
  }
  frame_begun_.notify_all();

  FrameState state;
  bool have_state = false;
  std::vector<uint32_t> pixels;
  bool drawn_blink = false, drawn_cursor = false;
  int64_t last_frame_host = WindowHostNowNs();
  for (;;) {
    // The frame's contents are taken as late as is safe, so that what the
    // program drew just after a retrace wait is on the next frame; a marked
    // onset takes them at once.
    int onsets_in_frame = 0;
    bool fresh = false;
    if (!TakeFrame(last_frame_host + period_ns / 2, [&] { sound.TopUp(); }, state, fresh, onsets_in_frame)) break;
    have_state |= fresh;
    {
      const int64_t phase_frame = WindowHostNowNs() / kFrameNs;
      const bool blink = BlinkPhaseOn(phase_frame), cursor = CursorPhaseOn(phase_frame);
      if (have_state && (fresh || blink != drawn_blink || cursor != drawn_cursor)) {
        RenderFrame(state, blink, cursor, pixels);
        drawn_blink = blink;
        drawn_cursor = cursor;
      }
      RECT client{};
      GetClientRect(side.window, &client);
      const PictureRect place = PlacePicture(client.right, client.bottom);
      // The margins black, the picture scaled by whole pixels.
      HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
      RECT bands[4] = {{0, 0, client.right, place.y},
                       {0, place.y + place.h, client.right, client.bottom},
                       {0, place.y, place.x, place.y + place.h},
                       {place.x + place.w, place.y, client.right, place.y + place.h}};
      for (const RECT& band : bands)
        if (band.right > band.left && band.bottom > band.top) FillRect(screen, &band, black);
      if (have_state && !pixels.empty()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = FrameWidth(state);
        info.bmiHeader.biHeight = -FrameHeight(state);  // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(screen, place.x, place.y, place.w, place.h, 0, 0, FrameWidth(state), FrameHeight(state),
                      pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
      }
      GdiFlush();
      if (vsync) DwmFlush();  // returns at the composition that shows it
    }
    // The onsets of this frame are on the screen once it was presented.
    const int64_t presented = WindowHostNowNs();
    int64_t now = presented;
    // Without composition the frames keep the display's pace by the clock.
    if (now < last_frame_host + period_ns * 3 / 4) {
      const int64_t wait_ms = (last_frame_host + period_ns - now) / 1'000'000;
      if (wait_ms > 0) Sleep(static_cast<DWORD>(wait_ms));
      now = WindowHostNowNs();
    }
    last_frame_host = now;
    FramePresented(presented, onsets_in_frame);
  }
  // What the speaker still has to play is let out.
  for (int i = 0; i < 30 && wave_.Pending() > 0; ++i) {
    sound.TopUp();
    Sleep(10);
  }
  ReleaseDC(side.window, screen);
  PostThreadMessageW(message_thread_id, WM_QUIT, 0, 0);
  messages.join();
  timeEndPeriod(1);
  DisplayEnded();
}

// ---------------------------------------------------------------- keyboard

ShiftState WindowPc::WindowKeyboard::Shift() const {
  std::lock_guard lock(pc_.mutex_);
  return ShiftFromModifierBits(pc_.modifiers_, pc_.insert_);
}

}  // namespace velkor
