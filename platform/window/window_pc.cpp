#include "platform/window/window_pc.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "platform/key_names.hpp"
#include "platform/music.hpp"
#include "platform/terminal_text.hpp"
#include "platform/units.hpp"
#include "platform/window/window_keys.hpp"
#include "platform/window/x_key_reader.hpp"

namespace velkor {

int64_t WindowHostNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

namespace {

// The deadline is absolute, so a sleep broken by a signal resumes towards the same moment and does
// not grow longer. clock_nanosleep returns the error itself instead of setting errno.
void SleepUntilHostNs(int64_t host_ns) {
  timespec until{static_cast<time_t>(host_ns / 1'000'000'000),
                 static_cast<long>(host_ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// Ctrl-C, Ctrl-Break and closing the window end the program as Ctrl-C did:
// through SIGINT, so that a program that ignores the break (the field
// editor) ignores these too.
void Interrupt() { ::kill(::getpid(), SIGINT); }

// SDL calls this on its audio thread. length counts bytes and a sample takes two, so a 1024-byte
// buffer holds 512 samples.
void FillAudio(void* wave, Uint8* stream, int length) {
  static_cast<SquareWave*>(wave)->Render(
      std::span<int16_t>(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 2));
}

}  // namespace

// Either variable is enough; one that is set but empty counts as unset.
bool WindowDisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// ---------------------------------------------------------------- display thread

void WindowPc::DisplayThread(bool fullscreen) {
  auto fail = [&](const std::string& why) {
    std::lock_guard lock(mutex_);
    open_problem_ = why + (SDL_GetError()[0] ? std::string(": ") + SDL_GetError() : "");
    SDL_Quit();
    ready_ = true;
    frame_begun_.notify_all();
  };
  // SIGINT must stay ours (it ends the program, or is ignored by it).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Only a real display will do: SDL would otherwise fall back to drawing
  // off screen, where nobody sees the tests (SDL_VIDEODRIVER still decides).
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  const char* named = std::getenv("DISPLAY");
  const std::string display_name =
      std::string("cannot open the display") + (named && *named ? std::string(" ") + named : "");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(display_name);
  if (!std::getenv("SDL_VIDEODRIVER")) {
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11" && driver != "wayland") {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_SetError("no X or Wayland display answered");
      return fail(display_name);
    }
  }
  const int64_t sdl_origin_host_ns = WindowHostNowNs() - static_cast<int64_t>(SDL_GetTicks64()) * 1'000'000;

  SDL_Rect usable{0, 0, 640, 480};
  SDL_GetDisplayUsableBounds(0, &usable);
  // The largest whole multiple of the 640x480 picture that fits the screen
  // (the usable bounds already leave out the desktop's panels).
  int scale = std::max(1, std::min(usable.w / 640, usable.h / 480));
  SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
                 640 * scale, 480 * scale};
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (fullscreen) {
    // Made the size of the screen from the start, so that it covers the
    // screen also where no window manager carries out the full-screen state.
    SDL_GetDisplayBounds(0, &place);
    flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
  }
  SDL_Window* window =
      SDL_CreateWindow(ProgramName().c_str(), place.x, place.y, place.w, place.h,
                       flags | SDL_WINDOW_HIDDEN);  // shown once its keys are read
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("cannot open a window");
  }
  // A display that names no refresh rate (a virtual one) has no retrace to
  // wait for: asked for vsync, the window library copies the frame and then
  // sleeps out a frame, so the present would return well after the frame
  // was shown. Its frames are paced by the clock below instead, and each
  // present returns as its frame is shown.
  SDL_DisplayMode window_mode{};
  const bool retrace = SDL_GetWindowDisplayMode(window, &window_mode) == 0 && window_mode.refresh_rate > 0;
  const Uint32 vsync = retrace ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | vsync);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsync);
  SDL_Texture* wide = nullptr;
  SDL_Texture* narrow = nullptr;
  if (renderer) {
    wide = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 400);
    narrow = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kGraphicsWidth, kGraphicsHeight);
  }
  if (!renderer || !wide || !narrow) {
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("cannot draw in the window");
  }
  // On X the keys come from a thread of their own, stamped as they arrive.
  WindowKeyTranslator x_translator;
  std::unique_ptr<XKeyReader> key_reader =
      XKeyReader::Start(window, [this, &x_translator](const ArrivedKey& arrived) {
        std::string typed;
        if (arrived.down) {
          TranslatedKey key = x_translator.KeyDown(arrived.keysym);
          if (key.interrupt) Interrupt();
          typed = std::move(key.key);
          if (typed.empty() && !arrived.text.empty()) typed = x_translator.TextInput(arrived.text);
        }
        KeyArrived(std::move(typed), HostToProgramNs(arrived.host_ns), arrived.keysym.mod);
      });

  SDL_ShowWindow(window);
  SDL_ShowCursor(SDL_DISABLE);  // no mouse pointer over the subject's screen
  SDL_StartTextInput();

  SDL_AudioDeviceID audio = 0;
  // The sound libraries under SDL write their own complaints to standard
  // error when there is no device; the one line below says all of it.
  // Nothing else writes there meanwhile: the program's thread waits for us.
  std::fflush(stderr);
  int saved_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_stderr >= 0 && null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
  if (null_fd >= 0) ::close(null_fd);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = kWindowSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;  // about 12 ms: a tone starts close to when it is asked for
    want.callback = FillAudio;
    want.userdata = &wave_;
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  }
  if (saved_stderr >= 0) {
    std::fflush(stderr);
    ::dup2(saved_stderr, STDERR_FILENO);
    ::close(saved_stderr);
  }
  if (audio) {
    SDL_PauseAudioDevice(audio, 0);
  } else {
    std::fprintf(stderr, "%s: no sound: %s\n", ProgramName().c_str(), SDL_GetError());
  }

  int64_t period_ns = 1'000'000'000 / 60;
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
    period_ns = 1'000'000'000 / mode.refresh_rate;

  {
    std::lock_guard lock(mutex_);
    ready_ = true;
    running_ = true;
  }
  frame_begun_.notify_all();

  WindowKeyTranslator translator;
  auto pump = [&] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) {
        Interrupt();
        continue;
      }
      if (event.type != SDL_KEYDOWN && event.type != SDL_TEXTINPUT && event.type != SDL_KEYUP)
        continue;
      if (key_reader) continue;
      int64_t pressed_ns =
          HostToProgramNs(sdl_origin_host_ns + static_cast<int64_t>(event.common.timestamp) * 1'000'000);
      std::string typed;
      if (event.type == SDL_KEYDOWN) {
        TranslatedKey key = translator.KeyDown(event.key.keysym);
        if (key.interrupt) Interrupt();
        typed = std::move(key.key);
      } else if (event.type == SDL_TEXTINPUT) {
        typed = translator.TextInput(event.text.text);
      }
      KeyArrived(std::move(typed), pressed_ns, SDL_GetModState());
    }
  };

  FrameState state;
  bool have_state = false;
  SDL_Texture* shown = nullptr;
  std::vector<uint32_t> pixels;
  bool drawn_blink = false, drawn_cursor = false;
  int64_t last_frame_host = WindowHostNowNs();
  for (;;) {
    // The frame's contents are taken as late as is safe, so that what the
    // program drew just after a retrace wait is on the next frame; a marked
    // onset takes them at once.
    int onsets_in_frame = 0;
    bool fresh = false;
    if (!TakeFrame(last_frame_host + period_ns / 2, pump, state, fresh, onsets_in_frame)) break;
    have_state |= fresh;
    {
      int64_t phase_frame = WindowHostNowNs() / kFrameNs;
      bool blink = BlinkPhaseOn(phase_frame), cursor = CursorPhaseOn(phase_frame);
      if (have_state && (fresh || blink != drawn_blink || cursor != drawn_cursor)) {
        RenderFrame(state, blink, cursor, pixels);
        shown = FrameWidth(state) == 640 ? wide : narrow;
        SDL_UpdateTexture(shown, nullptr, pixels.data(), FrameWidth(state) * 4);
        drawn_blink = blink;
        drawn_cursor = cursor;
      }
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      int output_w = 0, output_h = 0;
      SDL_GetRendererOutputSize(renderer, &output_w, &output_h);
      PictureRect place = PlacePicture(output_w, output_h);
      SDL_Rect target{place.x, place.y, place.w, place.h};
      if (shown) SDL_RenderCopy(renderer, shown, nullptr, &target);
      SDL_RenderPresent(renderer);
    }
    // The onsets of this frame are on the screen once its present returned
    // (the pacing below is no part of it).
    const int64_t presented = WindowHostNowNs();
    int64_t now = presented;
    // Without a vsync'd present (a virtual display) the frames keep the
    // display's pace by the clock.
    if (now < last_frame_host + period_ns * 3 / 4) {
      SleepUntilHostNs(last_frame_host + period_ns);
      now = WindowHostNowNs();
    }
    last_frame_host = now;
    FramePresented(presented, onsets_in_frame);
  }
  key_reader.reset();  // before the window it reads goes
  if (audio) {
    // What the speaker still has to play (the tail of the buffer) is let out.
    for (int i = 0; i < 30 && wave_.Pending() > 0; ++i) SDL_Delay(10);
    SDL_CloseAudioDevice(audio);
  }
  SDL_DestroyTexture(wide);
  SDL_DestroyTexture(narrow);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  DisplayEnded();
}

// Reads the copy the display thread keeps, so the program's thread makes no SDL call.
ShiftState WindowPc::WindowKeyboard::Shift() const {
  std::lock_guard lock(pc_.mutex_);
  return ShiftFromModifiers(static_cast<SDL_Keymod>(pc_.modifiers_), pc_.insert_);
}

}  // namespace velkor
