// The terminal machine on Windows: the text screen drawn into the console
// window as its own cells and colours (the old attribute byte is the
// console's), the graphics surface in braille dots as on a terminal, keys
// read as the console's key events on a thread of their own, each stamped
// from the performance counter as it arrives. The console is given back
// as it was (modes, colours, cursor, title) on every way out.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "platform/basic_devices.hpp"
#include "platform/cp437.hpp"
#include "platform/critical_section.hpp"
#include "platform/graphics_terminal.hpp"
#include "platform/key_names.hpp"
#include "platform/pc_base.hpp"
#include "platform/terminal/terminal_open.hpp"
#include "platform/terminal_notice.hpp"
#include "platform/terminal_text.hpp"
#include "platform/text_layout.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/window_keys_win32.hpp"

namespace velkor {
namespace {

// The console as we found it; given back from the handlers too, so it
// lives in plain statics.
struct SavedConsole {
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  DWORD in_mode = 0, out_mode = 0;
  WORD attributes = 0x07;
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  wchar_t title[512] = {};
  std::atomic<bool> held{false};
};
SavedConsole g_console;

SMALL_RECT WindowNow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(g_console.out, &info)) return {0, 0, 79, 24};
  return info.srWindow;
}

// The console window wiped in its own colours, the cursor at its top left.
void WipeConsoleWindow() {
  const SMALL_RECT window = WindowNow();
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    DWORD done = 0;
    FillConsoleOutputCharacterW(g_console.out, L' ', width, COORD{window.Left, row}, &done);
    FillConsoleOutputAttribute(g_console.out, g_console.attributes, width, COORD{window.Left, row}, &done);
  }
  SetConsoleCursorPosition(g_console.out, COORD{window.Left, window.Top});
}

// The modes, colours, cursor and title as they were; the screen as it is.
void RestoreConsoleNow() {
  if (!g_console.held.exchange(false)) return;
  SetConsoleTextAttribute(g_console.out, g_console.attributes);
  SetConsoleCursorInfo(g_console.out, &g_console.cursor);
  SetConsoleMode(g_console.in, g_console.in_mode);
  SetConsoleMode(g_console.out, g_console.out_mode);
  SetConsoleTitleW(g_console.title);
}

// A way out that skips the orderly one: nothing of the program's colours
// or pictures is left for the shell.
void GiveBackConsoleNow() {
  if (!g_console.held.load()) return;
  ReleaseCriticalSectionNow();
  WipeConsoleWindow();
  RestoreConsoleNow();
}

void OnSignal(int sig) {
  GiveBackConsoleNow();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Ctrl-C and Ctrl-Break reach us here (a console may send Ctrl-C as an
// event even with processed input off); closing the console, a log-off or
// a shutdown ends the program after the console is given back.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    BreakAsConsoleDoes(GiveBackConsoleNow);
    return TRUE;
  }
  GiveBackConsoleNow();
  return FALSE;
}

unsigned ModifiersOf(DWORD state) {
  unsigned m = 0;
  if (state & SHIFT_PRESSED) m |= kLeftShiftHeld;  // the console does not tell which
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) m |= kCtrlHeld;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) m |= kAltHeld;
  if (state & NUMLOCK_ON) m |= kNumLockOn;
  if (state & CAPSLOCK_ON) m |= kCapsLockOn;
  if (state & SCROLLLOCK_ON) m |= kScrollLockOn;
  return m;
}

class ConsolePc final : public PcBase {
 public:
  explicit ConsolePc(PcSettings settings);
  ~ConsolePc() override { RestoreHost(); }
  Keyboard& Keys() override { return keyboard_; }
  Display& Screen() override { return display_; }
  Speaker& Sound() override { return speaker_; }
  std::string BackendName() const override { return "terminal"; }
  void Present();
  // Before an examination: when the console window is too small for every
  // dot of the pictures, says so and asks whether to go on. The notice at
  // which the examiner chose to stop, or "" to go on.
  std::string NoticeWhatTheConsoleCannotShow() {
    const NoticeHost host{Text(), keyboard_, [this] { Present(); }, [this] { stale_ = true; }, [] {
                            const SMALL_RECT window = WindowNow();
                            return TerminalCells{window.Right - window.Left + 1, window.Bottom - window.Top + 1};
                          }};
    return NoticeTooSmallForEveryDot(host, "console window") ? "" : "console-size notice";
  }

 protected:
  void RestoreHost() override;

 private:
  // The reader thread waits on the console and takes its events as they
  // come, so that a poll is a look at memory and never a system call.
  class ConsoleKeyboard final : public Keyboard {
   public:
    explicit ConsoleKeyboard(ConsolePc& pc) : pc_(pc) {}
    ~ConsoleKeyboard() override { Stop(); }
    void Start();
    void Stop();
    std::string Poll() override;
    std::string Read() override;
    void Flush() override;
    ShiftState Shift() const override { return ShiftFromModifierBits(modifiers_.load(), insert_.load()); }
    void SetInsert(bool on) override { insert_ = on; }
    bool Enhanced() const override { return true; }
    void Push(std::string key) override { pushed_.push_back(std::move(key)); }
    int64_t LastKeyArrivedNs() const override { return last_key_ns_; }

   private:
    struct PressedKey {
      std::string key;
      int64_t arrived_ns;
    };
    void ReaderThread();
    void Arrived(const std::string& typed, int64_t arrived_ns);
    ConsolePc& pc_;
    Win32KeyTranslator translator_;  // the reader's own
    std::deque<std::string> pushed_;
    std::mutex mutex_;
    std::condition_variable came_;
    std::deque<PressedKey> queue_;  // under mutex_
    std::atomic<size_t> waiting_{0};
    std::atomic<unsigned> modifiers_{0};
    std::atomic<bool> insert_{false};
    int64_t last_key_ns_ = -1;
    HANDLE stop_ = nullptr, flush_ = nullptr, flushed_ = nullptr;
    std::thread reader_;
  };

  int64_t HostToProgramNs(int64_t host_ns) const { return host_ns - program_origin_host_ns_; }
  // Where the console window is, asked again after it changed size.
  void TakeConsoleSize();
  void Draw(const std::vector<CHAR_INFO>& cells);

  ConsoleKeyboard keyboard_;
  FrameDisplay display_;
  LoggedSpeaker speaker_;
  int64_t program_origin_host_ns_ = 0;
  SMALL_RECT window_{0, 0, 79, 24};
  std::atomic<bool> resized_{true};
  uint64_t drawn_text_ = ~0ULL, drawn_surface_ = ~0ULL;
  bool showing_graphics_ = false, stale_ = true;
  bool restored_ = false;
  std::vector<CHAR_INFO> frame_;
};

ConsolePc::ConsolePc(PcSettings settings)
    : PcBase(std::move(settings)),
      keyboard_(*this),
      display_(Time(), [this] { Present(); }),
      // A console plays no tone: the examiner sees it in the title (a bell
      // would sound to the subject).
      speaker_(Time(), Log(),
               [] {
                 DWORD written = 0;
                 WriteConsoleW(g_console.out, L"\a", 1, &written, nullptr);
               },
               [this](bool on) { SetConsoleTitleW(WideText((ProgramName() + (on ? " (tone)" : "")).c_str()).c_str()); }) {
  g_console.in = GetStdHandle(STD_INPUT_HANDLE);
  g_console.out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(g_console.in, &g_console.in_mode) || !GetConsoleMode(g_console.out, &g_console.out_mode))
    throw FatalError("Not a console", "standard input and output");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(g_console.out, &info);
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns < 80 || rows < kRows) {
    throw FatalError("The console is too small",
                     std::to_string(columns) + " columns by " + std::to_string(rows) + " rows; " + ProgramName() +
                         " needs at least 80 columns by 25 rows");
  }
  g_console.attributes = info.wAttributes;
  GetConsoleCursorInfo(g_console.out, &g_console.cursor);
  GetConsoleTitleW(g_console.title, static_cast<DWORD>(std::size(g_console.title)));
  // Keys as events, Ctrl-C among them; the window's size changes told.
  SetConsoleMode(g_console.in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  g_console.held = true;
  for (int sig : {SIGTERM, SIGSEGV, SIGABRT, SIGFPE, SIGILL}) std::signal(sig, OnSignal);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  std::atexit(GiveBackConsoleNow);
  program_origin_host_ns_ = PerformanceCounterNs() - Time().MonotonicNs();
  WipeConsoleWindow();
  keyboard_.Start();
}

void ConsolePc::TakeConsoleSize() {
  if (!resized_.exchange(false)) return;
  const SMALL_RECT now = WindowNow();
  if (now.Left != window_.Left || now.Top != window_.Top || now.Right != window_.Right ||
      now.Bottom != window_.Bottom) {
    window_ = now;
    stale_ = true;
  }
}

void ConsolePc::Draw(const std::vector<CHAR_INFO>& cells) {
  const SHORT columns = static_cast<SHORT>(window_.Right - window_.Left + 1);
  const SHORT rows = static_cast<SHORT>(window_.Bottom - window_.Top + 1);
  SMALL_RECT target = window_;
  WriteConsoleOutputW(g_console.out, cells.data(), COORD{columns, rows}, COORD{0, 0}, &target);
}

void ConsolePc::Present() {
  if (restored_) return;
  TakeConsoleSize();
  TextScreenMemory& text = Cells();
  const int columns = window_.Right - window_.Left + 1, rows = window_.Bottom - window_.Top + 1;
  if (text.Graphics()) {
    if (showing_graphics_ && !stale_ && Surface().Generation() == drawn_surface_) return;
    showing_graphics_ = true;
    stale_ = false;
    drawn_surface_ = Surface().Generation();
    const std::vector<TerminalGraphicsCell> dots = RenderSurfaceForTerminal(Surface(), columns, rows);
    frame_.resize(dots.size());
    for (size_t i = 0; i < dots.size(); ++i) {
      frame_[i].Char.UnicodeChar = static_cast<WCHAR>(dots[i].ch);
      frame_[i].Attributes = static_cast<WORD>((dots[i].ink & 15) | (dots[i].paper & 7) << 4);
    }
    CONSOLE_CURSOR_INFO hidden{25, FALSE};
    SetConsoleCursorInfo(g_console.out, &hidden);
    Draw(frame_);
    return;
  }
  if (!showing_graphics_ && !stale_ && text.Generation() == drawn_text_) return;
  showing_graphics_ = false;
  stale_ = false;
  drawn_text_ = text.Generation();
  // The 80x25 screen sits in the middle of a larger console window, as the
  // pictures do, its margin in the screen's own background.
  const int top = std::max(0, (rows - kRows) / 2), left = std::max(0, (columns - 80) / 2);
  const WORD margin = static_cast<WORD>(CommonestBackground(text) << 4);
  frame_.assign(static_cast<size_t>(columns) * rows, CHAR_INFO{});
  for (CHAR_INFO& cell : frame_) {
    cell.Char.UnicodeChar = L' ';
    cell.Attributes = margin;
  }
  // A 40-column screen is drawn with every cell two columns wide, so it
  // fills the same width as the 80-column one.
  const int scale = text.Columns() == 40 ? 2 : 1;
  auto put = [&](int row, int column, uint8_t ch, uint8_t attr) {
    if (row >= rows || column >= columns) return;
    CHAR_INFO& cell = frame_[static_cast<size_t>(row) * columns + column];
    cell.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(ch));
    cell.Attributes = attr & 0x7F;  // the console has no blinking; its bit would brighten the paper
  };
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= text.Columns(); ++column) {
      const Cell cell = text.GetCell(text.VisiblePage(), row, column);
      const int at = left + (column - 1) * scale;
      put(top + row - 1, at, cell.ch, cell.attr);
      if (scale == 2) put(top + row - 1, at + 1, WideFill(cell.ch), cell.attr);
    }
  }
  Draw(frame_);
  SetConsoleCursorPosition(g_console.out,
                           COORD{static_cast<SHORT>(window_.Left + left + (text.CursorColumn() - 1) * scale),
                                 static_cast<SHORT>(window_.Top + top + text.CursorRow() - 1)});
  const bool hidden = !text.CursorVisible() || text.CursorStartLine() >= 32 ||
                      text.CursorStartLine() > text.CursorEndLine();
  // A tall cursor (the insert shape) as a block, the usual one as a line.
  CONSOLE_CURSOR_INFO cursor{text.CursorStartLine() <= 4 ? 100u : 25u, hidden ? FALSE : TRUE};
  SetConsoleCursorInfo(g_console.out, &cursor);
}

void ConsolePc::RestoreHost() {
  if (restored_) return;
  keyboard_.Stop();
  restored_ = true;
  if (!g_console.held.load()) return;
  // The shell gets the console in its own colours. What the last text
  // screen says stays (the launcher's list of commands), as plain text at
  // the top; the shell's prompt comes below it. A picture does not stay.
  WipeConsoleWindow();
  if (!Cells().Graphics()) {
    std::vector<std::string> lines = Cells().DumpLines();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::wstring shown;
    for (const std::string& line : lines) shown += WideText(line.c_str()) + L"\r\n";
    DWORD written = 0;
    WriteConsoleW(g_console.out, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
  }
  RestoreConsoleNow();
}

// ---------------------------------------------------------------- keyboard

void ConsolePc::ConsoleKeyboard::Start() {
  if (reader_.joinable()) return;
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  flush_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  flushed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (stop_ && flush_ && flushed_) reader_ = std::thread([this] { ReaderThread(); });
}

void ConsolePc::ConsoleKeyboard::Stop() {
  if (reader_.joinable()) {
    SetEvent(stop_);
    reader_.join();
  }
  for (HANDLE* event : {&stop_, &flush_, &flushed_}) {
    if (*event) CloseHandle(*event);
    *event = nullptr;
  }
}

// The reader alone touches the console's input, and reads only the events
// that are there, so it never waits inside a console call: a console may
// hold every other call on the input until such a read returns.
void ConsolePc::ConsoleKeyboard::ReaderThread() {
  const HANDLE waits[3] = {stop_, flush_, g_console.in};
  INPUT_RECORD records[64];
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
    // Stamped as the keys come, before anything else is asked of the console.
    const int64_t arrived_ns = pc_.HostToProgramNs(PerformanceCounterNs());
    if (woke == WAIT_OBJECT_0 + 1) {
      FlushConsoleInputBuffer(g_console.in);
      SetEvent(flushed_);
      continue;
    }
    if (woke != WAIT_OBJECT_0 + 2) return;
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(g_console.in, &waiting) || waiting == 0) {
      Sleep(1);  // woken with nothing to read
      continue;
    }
    DWORD got = 0;
    if (!ReadConsoleInputW(g_console.in, records, std::min<DWORD>(waiting, std::size(records)), &got)) {
      Sleep(1);
      continue;
    }
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        pc_.resized_ = true;
        continue;
      }
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      const unsigned modifiers = ModifiersOf(event.dwControlKeyState);
      modifiers_ = modifiers;
      if (!event.bKeyDown) continue;
      for (WORD n = 0; n < std::max<WORD>(event.wRepeatCount, 1); ++n) {
        Win32Key key = translator_.KeyDown(event.wVirtualKeyCode, event.dwControlKeyState & ENHANCED_KEY, modifiers);
        if (key.interrupt) {
          BreakAsConsoleDoes(GiveBackConsoleNow);
          continue;
        }
        Arrived(key.key, arrived_ns);
        if (event.uChar.UnicodeChar) Arrived(translator_.Character(event.uChar.UnicodeChar), arrived_ns);
      }
    }
  }
}

void ConsolePc::ConsoleKeyboard::Arrived(const std::string& typed, int64_t arrived_ns) {
  if (typed.empty()) return;
  std::lock_guard lock(mutex_);
  if (typed.size() == 2 && typed[0] == '\0') {
    if (typed == keys::kIns) insert_ = !insert_;
    queue_.push_back({typed, arrived_ns});
  } else {
    for (char c : typed) queue_.push_back({std::string(1, c), arrived_ns});
  }
  waiting_.store(queue_.size(), std::memory_order_release);
  came_.notify_all();
}

std::string ConsolePc::ConsoleKeyboard::Poll() {
  if (!pushed_.empty()) {
    std::string key = std::move(pushed_.front());
    pushed_.pop_front();
    last_key_ns_ = -1;
    return key;
  }
  pc_.Present();
  if (waiting_.load(std::memory_order_acquire) == 0) return {};
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return {};
  PressedKey key = std::move(queue_.front());
  queue_.pop_front();
  waiting_.store(queue_.size(), std::memory_order_release);
  last_key_ns_ = key.arrived_ns;
  return key.key;
}

std::string ConsolePc::ConsoleKeyboard::Read() {
  for (;;) {
    std::string key = Poll();
    if (!key.empty()) return key;
    std::unique_lock lock(mutex_);
    came_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !queue_.empty(); });
  }
}

void ConsolePc::ConsoleKeyboard::Flush() {
  pushed_.clear();
  // Keys the reader has not taken from the console yet go too: on a busy
  // processor it may not have run since they were typed.
  if (reader_.joinable()) {
    SetEvent(flush_);
    WaitForSingleObject(flushed_, 1000);
  }
  std::lock_guard lock(mutex_);
  queue_.clear();
  waiting_.store(0, std::memory_order_release);
}

}  // namespace

bool HaveTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

std::unique_ptr<Pc> OpenTerminalPc(PcSettings settings, const std::string& program) {
  std::unique_ptr<ConsolePc> console;
  try {
    console = std::make_unique<ConsolePc>(std::move(settings));
  } catch (const FatalError& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), ForTerminal(error.what()).c_str());
    std::exit(1);
  }
  if (program == "examiner") {
    if (const std::string notice = console->NoticeWhatTheConsoleCannotShow(); !notice.empty())
      console->Exit(0, program + ": stopped at the " + notice + "; no examination was given");
  }
  return console;
}

}  // namespace velkor
