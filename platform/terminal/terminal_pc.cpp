#include "platform/terminal/terminal_pc.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/errors.hpp"
#include "platform/cp437.hpp"
#include "platform/critical_section.hpp"
#include "platform/key_names.hpp"
#include "platform/terminal/terminal_charset.hpp"
#include "platform/terminal_notice.hpp"
#include "platform/text_layout.hpp"

namespace velkor {
namespace {

// The terminal's settings before we changed them; restored from the signal
// handlers too, so they live in plain statics.
termios g_saved{};
volatile sig_atomic_t g_raw = 0;
// Set when the terminal changed size; the graphics view then asks for the
// new size (not at every poll).
volatile sig_atomic_t g_resized = 1;
constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h\x1b[0 q";
// The screen wiped in the terminal's own colours, out of the line set.
constexpr char kWipeSequence[] = "\x1b(B\x1b[0m\x1b[2J\x1b[H";

void RestoreTerminalNow() {
  if (!g_raw) return;
  // Cleared first, so that a signal arriving during the restore does not start it again.
  g_raw = 0;
  ssize_t ignored = ::write(STDOUT_FILENO, kResetSequence, sizeof kResetSequence - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved);
}

// A way out that skips the orderly one (a signal, an exit from elsewhere):
// nothing of the program's colours or pictures is left for the shell.
void GiveBackTerminalNow() {
  if (!g_raw) return;
  ssize_t ignored = ::write(STDOUT_FILENO, kWipeSequence, sizeof kWipeSequence - 1);
  (void)ignored;
  RestoreTerminalNow();
}

void OnSignal(int sig) {
  ReleaseCriticalSectionNow();
  GiveBackTerminalNow();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The 16 text colours as indices of the 256-colour cube, so they look the
// same whatever palette the terminal has for its own 16.
constexpr std::array<int, 16> kColour = {16, 19, 34, 37, 124, 127, 130, 145,
                                         59, 63, 83, 87, 203, 207, 227, 231};

// `filled`: a block character, drawn as a blank in reverse video where the
// terminal's character set has no blocks.
std::string Sgr(uint8_t attr, bool filled = false) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "\x1b[0;38;5;%d;48;5;%d%s%sm", kColour[attr & 15],
                kColour[(attr >> 4) & 7], (attr & 0x80) ? ";5" : "", filled ? ";7" : "");
  return buf;
}

// Cells in the line-drawing set or out of it, switching only when needed.
class LineSetState {
 public:
  void Emit(const TerminalGlyph& glyph, std::string& out) {
    if (glyph.line_set != in_set_) out += glyph.line_set ? "\x1b(0" : kLeaveLineSet;
    in_set_ = glyph.line_set;
    out += glyph.bytes;
  }
  void Leave(std::string& out) {
    if (in_set_) out += kLeaveLineSet;
    in_set_ = false;
  }

 private:
  bool in_set_ = false;
};

std::string MoveTo(int row, int column) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, column);
  return buf;
}

void OnResize(int) { g_resized = 1; }

}  // namespace

bool HaveTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// ---------------------------------------------------------------- decoder

void TerminalKeyDecoder::Feed(std::string_view bytes) { in_.append(bytes); }

// Looks at the front of the waiting bytes and removes just those that make up the key it returns.
// An empty result means either that more bytes are needed or that an unknown sequence was dropped;
// Pending tells whether bytes remain.
std::string TerminalKeyDecoder::Next(bool flush) {
  if (in_.empty()) return {};
  // The key is built before the call erases anything, so it may be made from the very bytes being
  // taken.
  auto take = [&](size_t n, std::string key) {
    in_.erase(0, n);
    return key;
  };
  auto c = static_cast<unsigned char>(in_[0]);
  if (c == 0x1b) {
    if (in_.size() == 1) return flush ? take(1, keys::kEsc) : std::string();
    char kind = in_[1];
    if (kind == '[' || kind == 'O') {
      // Find the final byte of the sequence.
      size_t end = 2;
      while (end < in_.size() && (in_[end] < 0x40 || in_[end] > 0x7e)) ++end;
      // A flush gives up the whole unfinished sequence as one Esc, so its remains are not read as
      // typed characters.
      if (end >= in_.size()) return flush ? take(in_.size(), keys::kEsc) : std::string();
      char final_byte = in_[end];
      std::string params = in_.substr(2, end - 2);
      // These defaults stay when sscanf finds no number: "1;5" gives 1 and 5, "15" gives 15 and 1,
      // and an empty text leaves 0 and 1.
      int first = 0, modifier = 1;
      std::sscanf(params.c_str(), "%d;%d", &first, &modifier);
      // The modifier is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so 5 is Ctrl alone and 8 is
      // all three.
      bool ctrl = modifier == 5 || modifier == 6 || modifier == 7 || modifier == 8;
      bool alt = modifier == 3 || modifier == 4 || modifier == 7 || modifier == 8;
      bool shift = modifier == 2 || modifier == 4 || modifier == 6 || modifier == 8;
      size_t n = end + 1;
      // Ctrl wins over Alt and Alt over Shift when several are held. F1 becomes extended code 94,
      // 104 or 84 respectively; F11 and F12 ignore the modifiers.
      auto function_key = [&](int f) {
        if (f <= 10) {
          if (ctrl) return ExtendedKey(93 + f);
          if (alt) return ExtendedKey(103 + f);
          if (shift) return ExtendedKey(83 + f);
        }
        return keys::F(f);
      };
      switch (final_byte) {
        case 'A': return take(n, keys::kUp);
        case 'B': return take(n, keys::kDown);
        case 'C': return take(n, ctrl ? ExtendedKey(116) : keys::kRight);
        case 'D': return take(n, ctrl ? ExtendedKey(115) : keys::kLeft);
        case 'H': return take(n, ctrl ? ExtendedKey(119) : keys::kHome);
        case 'F': return take(n, ctrl ? keys::kCtrlEnd : keys::kEnd);
        case 'Z': return take(n, ExtendedKey(15));
        case 'P': return take(n, function_key(1));
        case 'Q': return take(n, function_key(2));
        case 'R': return take(n, function_key(3));
        case 'S': return take(n, function_key(4));
        case '~':
          switch (first) {
            case 1: case 7: return take(n, ctrl ? ExtendedKey(119) : keys::kHome);
            case 4: case 8: return take(n, ctrl ? keys::kCtrlEnd : keys::kEnd);
            case 2: return take(n, keys::kIns);
            case 3: return take(n, keys::kDel);
            case 5: return take(n, ctrl ? ExtendedKey(132) : keys::kPgUp);
            case 6: return take(n, ctrl ? ExtendedKey(118) : keys::kPgDn);
            case 11: case 12: case 13: case 14: case 15:
              return take(n, function_key(first - 10));
            // The numbering skips 16 and 22, hence the different offsets: 17 is F6, 21 is F10 and
            // 23 is F11.
            case 17: case 18: case 19: case 20: case 21:
              return take(n, function_key(first - 11));
            case 23: case 24: return take(n, function_key(first - 12));
            // The bytes are still taken, or this sequence would block the keys behind it.
            default: return take(n, std::string());
          }
        default:
          return take(n, std::string());  // a sequence we have no key for
      }
    }
    // Esc then a letter is how terminals send Alt with that letter.
    if (std::isalpha(static_cast<unsigned char>(kind))) {
      auto key = KeyFromName(std::string("Alt-") +
                             static_cast<char>(std::toupper(static_cast<unsigned char>(kind))));
      return take(2, *key);
    }
    if (std::isdigit(static_cast<unsigned char>(kind)))
      return take(2, *KeyFromName(std::string("Alt-") + kind));
    // Only the Esc goes; the byte after it stays and is decoded by the next call.
    return take(1, keys::kEsc);
  }
  if (c == 0x7f || c == 0x08) return take(1, keys::kBackspace);
  if (c >= 0x80) {
    // One UTF-8 character, shown to the program as its CP437 byte.
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (in_.size() < len) return flush ? take(in_.size(), "?") : std::string();
    return take(len, Utf8ToCp437(in_.substr(0, len)));
  }
  return take(1, std::string(1, static_cast<char>(c)));
}

// ---------------------------------------------------------------- machine

TerminalPc::TerminalPc(PcSettings settings)
    : PcBase(std::move(settings)),
      keyboard_(*this),
      display_(Time(), [this] { Present(); }),
      // A terminal plays no tone: the examiner sees it in the window's title
      // (a bell would sound to the subject, a mark on the screen be seen).
      speaker_(Time(), Log(), [this] { Write("\a"); },
               [this](bool on) {
                 Write("\033]2;" + ProgramName() + (on ? " (tone)" : "") + "\a");
               }),
      locale_(TerminalLocaleFromEnvironment()) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      (size.ws_col < 80 || size.ws_row < 25)) {
    throw FatalError("The terminal is too small",
                     std::to_string(size.ws_col) + " columns by " + std::to_string(size.ws_row) +
                         " rows; " + ProgramName() +
                         " needs at least 80 columns by 25 rows");
  }
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) throw FatalError("Not a terminal", "standard input");
  termios raw = g_saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | INLCR | IGNCR | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;  // a suspended test program would look hung
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
    std::signal(sig, OnSignal);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  g_raw = 1;
  std::atexit(GiveBackTerminalNow);
  Write("\x1b[0m\x1b[2J\x1b[H");
  keyboard_.Start();
}

TerminalPc::~TerminalPc() { RestoreHost(); }

// Goes on after partial writes and interruptions. On other errors, or when no byte is accepted,
// the rest is dropped, so a vanished terminal cannot hold the program in this loop.
void TerminalPc::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void TerminalPc::TakeTerminalSize() {
  if (!g_resized) return;
  g_resized = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminal_columns_ = size.ws_col;
    terminal_rows_ = size.ws_row;
  }
}

void TerminalPc::Present() {
  if (restored_) return;
  TakeTerminalSize();
  TextScreenMemory& cells = Cells();
  if (cells.Graphics()) {
    if (!showing_graphics_) {
      showing_graphics_ = true;
      graphics_view_.Forget();
    }
    std::string out =
        graphics_view_.Update(Surface(), terminal_columns_, terminal_rows_, kColour, locale_.charset);
    if (!out.empty()) Write(out);
    return;
  }
  if (showing_graphics_) {
    // Back from graphics: the text cells are drawn afresh.
    showing_graphics_ = false;
    drawn_.clear();
  }
  // The 80x25 screen sits in the middle of a larger terminal, as the
  // pictures do, so the box stays in one place from screen to screen.
  TextLayout layout;
  layout.top = std::max(0, (terminal_rows_ - kRows) / 2);
  layout.left = std::max(0, (terminal_columns_ - 80) / 2);
  layout.columns = terminal_columns_;
  layout.rows = terminal_rows_;
  if (cells.Generation() == drawn_generation_ && layout == drawn_layout_ && !drawn_.empty()) return;
  drawn_generation_ = cells.Generation();
  const int background = CommonestBackground(cells);
  int columns = cells.Columns();
  // A 40-column screen is drawn with every cell two columns wide, so it
  // fills the same width as the 80-column one.
  int scale = columns == 40 ? 2 : 1;
  std::string out = "\x1b[?25l";
  if (drawn_.size() != static_cast<size_t>(kRows * columns) || !(layout == drawn_layout_) ||
      background != drawn_background_) {
    drawn_.assign(kRows * columns, Cell{0, 0xFF});
    drawn_layout_ = layout;
    drawn_background_ = background;
    out += "\x1b[0m\x1b[2J" + Sgr(static_cast<uint8_t>(background << 4));
    const std::string blanks(static_cast<size_t>(layout.columns), ' ');
    for (int row = 1; row <= layout.rows; ++row) {
      if (row > layout.top && row <= layout.top + kRows) {
        if (layout.left > 0) out += MoveTo(row, 1) + blanks.substr(0, layout.left);
        const int right = layout.left + 80;
        if (right < layout.columns) out += MoveTo(row, right + 1) + blanks.substr(0, layout.columns - right);
      } else {
        out += MoveTo(row, 1) + blanks;
      }
    }
  }
  LineSetState line_set;
  int last_attr = -1;
  int at_row = -1, at_column = -1;
  auto emit = [&](uint8_t ch, uint8_t attr) {
    const TerminalGlyph glyph = GlyphForTerminal(ch, locale_.charset);
    const int key = attr | (glyph.filled ? 0x100 : 0);
    if (key != last_attr) {
      out += Sgr(attr, glyph.filled);
      last_attr = key;
    }
    line_set.Emit(glyph, out);
  };
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      Cell cell = cells.GetCell(cells.VisiblePage(), row, column);
      Cell& shown = drawn_[(row - 1) * columns + (column - 1)];
      if (cell == shown) continue;
      shown = cell;
      int term_column = layout.left + (column - 1) * scale + 1;
      if (row != at_row || term_column != at_column) out += MoveTo(layout.top + row, term_column);
      emit(cell.ch, cell.attr);
      if (scale == 2) emit(WideFill(cell.ch), cell.attr);
      at_row = row;
      at_column = term_column + scale;
    }
  }
  line_set.Leave(out);
  out += "\x1b[0m";
  bool hidden = !cells.CursorVisible() || cells.CursorStartLine() >= 32 ||
                cells.CursorStartLine() > cells.CursorEndLine();
  out += MoveTo(layout.top + cells.CursorRow(), layout.left + (cells.CursorColumn() - 1) * scale + 1);
  if (!hidden) {
    // A tall cursor (the insert shape) as a block, the usual one as a line.
    out += cells.CursorStartLine() <= 4 ? "\x1b[2 q" : "\x1b[4 q";
    out += "\x1b[?25h";
  }
  Write(out);
}

namespace {

TerminalCells TerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) size = {};
  return {size.ws_col, size.ws_row};
}

}  // namespace

std::string TerminalPc::NoticeWhatTheTerminalCannotShow() {
  const NoticeHost host{Text(), keyboard_, [this] { Present(); }, [this] { drawn_.clear(); }, TerminalSize};
  if (locale_.charset != TerminalCharset::kUtf8 &&
      !ShowNotice(host, "this terminal's character set (" + locale_.codeset + ") has no braille dots.",
                  [] {
                    return std::vector<std::string>{
                        "",
                        "The tasks' pictures are drawn in braille dots; in this character set they",
                        "can only be drawn coarsely in letters, and forms that differ in detail will",
                        "look alike to the subject.",
                        "",
                        "Give the examination in a terminal set to UTF-8 with a UTF-8 locale (e.g.",
                        "LANG=C.UTF-8), or in a window (VELKOR_DISPLAY=window)."};
                  },
                  "with letters", [] { return false; }))
    return "character-set notice";
  if (!NoticeTooSmallForEveryDot(host, "terminal")) return "terminal-size notice";
  return {};
}

void TerminalPc::RestoreHost() {
  if (restored_) return;
  keyboard_.Stop();
  restored_ = true;
  // The shell gets the terminal in its own colours. What the last text
  // screen says stays (the launcher's list of commands), as plain text at
  // the top; the shell's prompt comes below it. A picture does not stay.
  std::string out = kWipeSequence;
  const TextScreenMemory& cells = Cells();
  if (!cells.Graphics()) {
    auto at = [&](int row, int column) {
      const uint8_t ch = cells.GetCell(cells.VisiblePage(), row, column).ch;
      return ch == 0 ? uint8_t{' '} : ch;
    };
    auto length = [&](int row) {
      int end = cells.Columns();
      while (end > 0 && at(row, end) == ' ') --end;
      return end;
    };
    int last = kRows;
    while (last > 0 && length(last) == 0) --last;
    LineSetState line_set;
    for (int row = 1; row <= last; ++row) {
      for (int column = 1, end = length(row); column <= end; ++column) {
        TerminalGlyph glyph = GlyphForTerminal(at(row, column), locale_.charset);
        if (glyph.filled) glyph.bytes = "\x1b[7m \x1b[27m";
        line_set.Emit(glyph, out);
      }
      line_set.Leave(out);
      out += "\r\n";
    }
  }
  Write(out);
  RestoreTerminalNow();
}

// ---------------------------------------------------------------- keyboard

size_t ByteRing::Put(std::string_view bytes) {
  const size_t head = head_.load(std::memory_order_relaxed);
  // Head and tail count up without being reduced, so their difference is the number of bytes
  // waiting. With head 4100 and tail 10 that is 4090, which leaves room for 6. Acquiring tail
  // makes sure the consumer is done with the slots about to be reused.
  const size_t room = kSize - (head - tail_.load(std::memory_order_acquire));
  const size_t n = std::min(room, bytes.size());
  for (size_t i = 0; i < n; ++i) bytes_[(head + i) % kSize] = bytes[i];
  // Released only after the bytes are in place, so a consumer that sees the new head also sees
  // them.
  head_.store(head + n, std::memory_order_release);
  return n;
}

bool ByteRing::TakeAll(std::string& out) {
  const size_t tail = tail_.load(std::memory_order_relaxed);
  // Bytes put in after this load wait for the next call.
  const size_t head = head_.load(std::memory_order_acquire);
  if (head == tail) return false;
  for (size_t i = tail; i != head; ++i) out.push_back(bytes_[i % kSize]);
  tail_.store(head, std::memory_order_release);
  return true;
}

void TerminalPc::TerminalKeyboard::Start() {
  if (reader_.joinable() || ::pipe(wake_) != 0) return;
  reader_ = std::thread([this] { ReaderThread(); });
}

void TerminalPc::TerminalKeyboard::Stop() {
  if (!reader_.joinable()) return;
  // The byte is never read back, so it wakes the reader in either of its polls, whether it waits
  // there now or gets there later.
  const char stop = 1;
  ssize_t ignored = ::write(wake_[1], &stop, 1);
  (void)ignored;
  // The pipe may be closed only once the thread can no longer poll it.
  reader_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
  wake_[0] = wake_[1] = -1;
}

void TerminalPc::TerminalKeyboard::ReaderThread() {
  char buf[256];
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Looked at before the input, so a stop is obeyed even while keys keep coming.
    if (fds[1].revents) break;
    if (!fds[0].revents) continue;
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // Raw mode reads 0 when nothing is there; only a hang-up ends input.
      if (n < 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) break;
      continue;
    }
    std::string_view bytes(buf, static_cast<size_t>(n));
    while (!bytes.empty()) {
      // Put may take only part of the bytes, or none when the ring is full; the rest is tried
      // again in order.
      bytes.remove_prefix(ring_.Put(bytes));
      if (!bytes.empty()) {
        // The program is not reading: wait for room rather than lose keys.
        pollfd wake{wake_[0], POLLIN, 0};
        // Waits 5 ms on the wake pipe instead of sleeping, so that Stop can end the thread while
        // the ring is full.
        if (::poll(&wake, 1, 5) > 0) return;
      }
    }
    // Held so that the notice cannot fall between Fill's look at the ring and its going to sleep,
    // where it would be lost.
    std::lock_guard lock(mutex_);
    came_.notify_all();
  }
}

// Moves the waiting bytes into the decoder; false means that none came in time. With a timeout of
// 0 it does not touch the mutex.
bool TerminalPc::TerminalKeyboard::Fill(int timeout_ms) {
  if (timeout_ms > 0 && ring_.Empty()) {
    std::unique_lock lock(mutex_);
    came_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                   [&] { return !ring_.Empty(); });
  }
  if (ring_.Empty()) return false;
  taken_.clear();
  ring_.TakeAll(taken_);
  decoder_.Feed(taken_);
  return true;
}

std::string TerminalPc::TerminalKeyboard::Decoded() {
  std::string key = decoder_.Next(false);
  if (key.empty() && decoder_.Pending()) {
    // An Esc alone, or the start of a sequence: give the rest a moment.
    while (key.empty() && decoder_.Pending() && Fill(30)) key = decoder_.Next(false);
    // After 30 ms of silence the bytes count as complete: an Esc followed in time by [A is Up,
    // otherwise it is the Esc key.
    if (key.empty() && decoder_.Pending()) key = decoder_.Next(true);
  }
  // Pushed keys do not pass through here, so a pushed Ins leaves the insert state alone.
  if (key == keys::kIns) shift_.insert = !shift_.insert;
  return key;
}

std::string TerminalPc::TerminalKeyboard::Poll() {
  if (!pushed_.empty()) {
    std::string key = std::move(pushed_.front());
    pushed_.pop_front();
    return key;
  }
  pc_.Present();
  // While bytes are left from an earlier burst they are decoded first, one key for each poll.
  if (!decoder_.Pending()) Fill(0);
  return Decoded();
}

std::string TerminalPc::TerminalKeyboard::Read() {
  for (;;) {
    std::string key = Poll();
    if (!key.empty()) return key;
    // Ends early when bytes arrive. Otherwise the loop polls again after 100 ms, which also brings
    // the display up to date.
    Fill(100);
  }
}

void TerminalPc::TerminalKeyboard::Flush() {
  pushed_.clear();
  // Keys the reader has not taken from the terminal yet go too: on a busy
  // processor it may not have run since they were typed.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  while (Fill(0)) {
  }
  while (decoder_.Pending()) decoder_.Next(true);
}

}  // namespace velkor
