// The machine the three programs were written for, offered as a handful of
// small device interfaces. Program code talks only to a `Pc`; the backends
// (headless, terminal, later a window) decide what stands behind each part.
//
// Call order: `MakePc()` once at the top of main, before anything else is
// shown or read; then use the parts; end with `Pc::Exit` or `Pc::HandOver`,
// which restore the host terminal and write the last transcript screen.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// ---------------------------------------------------------------- text screen

// One character cell: a CP437 byte and its attribute
// (bit 7 blink, bits 4-6 background, bits 0-3 foreground).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

inline constexpr int kRows = 25;
inline constexpr int kPages = 4;

// The text screen: 80 or 40 columns by 25 rows, pages 0-3. Writes go to the
// active page, the visible page is what is shown. Rows and columns are
// 1-based as in the programs. Printing wraps at the right edge and scrolls the
// page when a line end falls on the last row.
class TextScreen {
 public:
  virtual ~TextScreen() = default;

  // Sets 40 or 80 columns, text or 320x200 graphics; clears all pages,
  // active and visible page 0, cursor to 1,1.
  virtual void SetMode(int columns, bool graphics) = 0;
  virtual int Columns() const = 0;
  virtual bool Graphics() const = 0;
  virtual void SetPages(int active, int visible) = 0;
  virtual int ActivePage() const = 0;
  virtual int VisiblePage() const = 0;

  // Colours as the programs write them: foreground 0-15, +16 to blink;
  // background 0-15 (8-15 are shown as 0-7 with blinking text).
  virtual void Color(int foreground, int background) = 0;
  virtual uint8_t Attribute() const = 0;
  // Fills the active page with blanks in the current attribute, cursor 1,1.
  virtual void Cls() = 0;
  virtual void Locate(int row, int column) = 0;
  virtual int CursorRow() const = 0;
  virtual int CursorColumn() const = 0;
  // Cursor shape in scan lines (start > end or start >= 32 hides it) and
  // visibility, as the old cursor calls gave them.
  virtual void SetCursorShape(int start_line, int end_line) = 0;
  virtual void ShowCursor(bool visible) = 0;
  virtual bool CursorVisible() const = 0;

  // Writes CP437 text at the cursor with the current attribute.
  virtual void Print(std::string_view text) = 0;
  // Ends the line: cursor to column 1 of the next row, scrolling at row 25.
  virtual void NewLine() = 0;
  void PrintLine(std::string_view text) {
    Print(text);
    NewLine();
  }

  // Direct cell access (the field editor and the file picker write straight
  // into the cells of a page; nothing moves the cursor).
  virtual void PutCell(int page, int row, int column, Cell cell) = 0;
  virtual Cell GetCell(int page, int row, int column) const = 0;

  // The visible page as UTF-8 lines with trailing blanks cut.
  virtual std::vector<std::string> DumpLines() const = 0;
};

// ---------------------------------------------------------------- graphics

// The 320x200 four-colour surface of the graphics mode: 2 bits per pixel,
// x 0-319 from the left, y 0-199 from the top, one page. It is what the
// screen shows while the text screen is in 40-column graphics mode; text
// printed then is drawn into it too, in the 8x8 cells of the 40x25 grid and
// the text colour (0-3), while the text cells keep the characters.
//
// Colours are 0 (the background) to 3; a larger colour is drawn as 3, a
// negative one as 0. Points, lines, boxes and macro strokes are clipped to
// the surface; a picture must lie wholly on it or nothing is drawn.
// Background, palette and colour burst stay as set across mode changes.
inline constexpr int kGraphicsWidth = 320;
inline constexpr int kGraphicsHeight = 200;

enum class BoxStyle { Outline, Filled };

// What became of a picture given to XorPicture (or CheckPicture).
enum class PictureStatus {
  Drawn,      // drawn (a picture of no width or height draws nothing)
  OffScreen,  // it would not lie wholly on the surface
  TooShort,   // it has fewer words than its width and height call for
};
// A short English description of a status, for error reports.
std::string_view DescribePictureStatus(PictureStatus status);

// The outcome of a line-drawing macro: `ok`, or where (0-based offset into
// the macro) and why it stopped. What was drawn before that point stays.
struct MacroStatus {
  bool ok = true;
  size_t offset = 0;
  std::string problem;
};

class Graphics {
 public:
  virtual ~Graphics() = default;

  // The colour shown for colour 0: one of the 16 text colours, 0-15.
  virtual void SetBackground(int colour) = 0;
  virtual int Background() const = 0;
  // Palette 0 gives colours 1-3 as green, red, yellow; palette 1 (the
  // start) as cyan, magenta, white. With colour burst off (on at the start)
  // they are cyan, red, white whatever the palette.
  virtual void SetPalette(int palette) = 0;
  virtual int Palette() const = 0;
  virtual void SetColourBurst(bool on) = 0;
  virtual bool ColourBurst() const = 0;
  // The text colours (0-15) shown for colours 0-3 just now.
  virtual std::array<int, 4> ShownColours() const = 0;

  // Every pixel to colour 0 and the pen to the centre (160, 100). Setting a
  // mode and clearing the text screen in graphics mode do the same.
  virtual void Clear() = 0;
  // The colour of a pixel; 0 off the surface.
  virtual int PixelAt(int x, int y) const = 0;

  // Combines a picture in the old bitmap layout with the surface by
  // exclusive-or, its top-left corner at (x, y): word 0 is the width in bits
  // (2 per pixel), word 1 the height in rows, then the rows from the top,
  // each a whole number of bytes, 4 pixels a byte with the leftmost in the
  // two high bits; the bytes lie in the words low byte first, as they lay
  // in memory. Drawing the same picture at the same place again restores
  // the surface exactly. Anything but Drawn leaves the surface untouched.
  virtual PictureStatus XorPicture(int x, int y, std::span<const uint16_t> words) = 0;

  // Each leaves the pen on its last point: the point, the line's second end,
  // the box's second corner. End points and corners are drawn.
  virtual void Point(int x, int y, int colour) = 0;
  virtual void Line(int x1, int y1, int x2, int y2, int colour) = 0;
  // A line from the pen.
  virtual void LineTo(int x, int y, int colour) = 0;
  virtual void Box(int x1, int y1, int x2, int y2, int colour, BoxStyle style) = 0;
  // The pen may stand off the surface (a blank move to (2, 200)).
  virtual int PenX() const = 0;
  virtual int PenY() const = 0;

  // The old line-drawing macro language, as far as the frame animations use
  // it (letters in either case; blanks and ';' between commands are
  // skipped):
  //   C n          colour of the strokes that follow (kept between calls;
  //                3 at the start)
  //   U D L R n    a stroke of n pixels (1 when n is left out) up, down,
  //                left, right from the pen, both ends drawn
  //   E F G H n    the same diagonally: up-right, down-right, down-left,
  //                up-left (n pixels across and n down or up)
  //   M x,y        a stroke to (x, y); with a sign on x (M+3,-2) both are
  //                relative to the pen
  //   B ...        before a stroke or M: move without drawing ("BM2,200")
  //   N ...        before a stroke or M: draw, then put the pen back
  // Anything else stops the macro with a MacroStatus that says where.
  virtual MacroStatus Draw(std::string_view macro) = 0;
};

// Whether a picture would lie wholly on the surface at (x, y) and holds the
// words its width and height call for; XorPicture draws exactly when this
// gives Drawn.
PictureStatus CheckPicture(int x, int y, std::span<const uint16_t> words);

// ---------------------------------------------------------------- keyboard

// Keys are the old key strings: one character, or character 0 followed by the
// scan code for extended keys (so "\0H" is Up).
struct ShiftState {
  bool right_shift = false, left_shift = false, ctrl = false, alt = false;
  bool scroll_lock = false, num_lock = false, caps_lock = false;
  bool insert = false;  // the Insert toggle
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Returns the next waiting key, or "" when none is waiting. Never blocks.
  virtual std::string Poll() = 0;
  // Waits for a key and returns it.
  virtual std::string Read() = 0;
  // Discards every waiting key (scripted keys not yet due stay in the script).
  virtual void Flush() = 0;
  virtual ShiftState Shift() const = 0;
  virtual void SetInsert(bool on) = 0;
  virtual bool Enhanced() const = 0;
  // Puts a key into the buffer as if it had just been pressed (the simulated
  // subject, the demonstration build).
  virtual void Push(std::string key) = 0;
  // When the key the last Poll or Read returned arrived from the keyboard
  // (program clock, ns); -1 where the backend cannot tell.
  virtual int64_t LastKeyArrivedNs() const { return -1; }
};

// ---------------------------------------------------------------- clock

// The tick counter, the time of day and the busy loop, all from one clock
// (the monotonic clock, or the virtual clock of headless runs).
inline constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // 18.2065 Hz
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

struct LocalDate {
  int year = 0, month = 0, day = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The tick counter since midnight (wraps to 0 at kTicksPerDay). One read
  // costs no more than a busy-loop pass.
  virtual uint32_t Ticks() = 0;
  // Runs the counting loop while the low byte of the tick counter equals
  // `low_byte` and returns the number of passes (one increment and one
  // compare each, each as long as a busy-loop pass).
  virtual int64_t SpinWhileTickByte(uint8_t low_byte) = 0;
  // Seconds since midnight: per tick or at full resolution, as the time base
  // says.
  virtual double TimeOfDay() = 0;
  virtual LocalDate Date() = 0;
  // Counts from 1 to n: a real loop on the real clock, each pass lasting the
  // same short time; n ns on the virtual one.
  virtual void BusyLoop(int32_t n) = 0;
  // What one pass of the busy loop lasts, in ns (1 on the virtual clock).
  virtual double PassNs() const { return 1; }
  // Runs busy-loop passes until the monotonic clock reaches `due_ns`; none
  // when it is there already. A clock step ends at its own deadline this
  // way, so a step that started late is made up by the steps after it.
  virtual void BusyLoopUntilNs(int64_t due_ns) {
    const double left_ns = static_cast<double>(due_ns - MonotonicNs());
    if (left_ns > 0) BusyLoop(static_cast<int32_t>(std::min(std::ceil(left_ns / PassNs()), 2e9)));
  }
  // Monotonic nanoseconds since the program started (virtual or real); for
  // journals and benchmarks. The programs time with the loop clock; the one
  // exception is a wait in which no clock step runs (a choice picture's
  // offset waiting for its display frame), which nothing else can measure.
  virtual int64_t MonotonicNs() = 0;
  virtual bool Virtual() const = 0;
  // What the time of day reads: "tick" (18.2 Hz) or "fine".
  virtual std::string_view TimeBaseName() const { return {}; }
  // Lets time pass without busy work (waits between frames, scripted waits).
  virtual void SleepUntilNs(int64_t monotonic_ns) = 0;
  // What an operation of the machine costs on the virtual clock (a keyboard
  // poll, a tone); the real clock lets the operation take what it takes.
  virtual void Spend(int64_t virtual_ns) = 0;
};

// ---------------------------------------------------------------- display

// What a stimulus asks of the subject: an answer (a target, and every
// stimulus of the simple task) or none (a distractor).
enum class Stimulus { Target, Distractor };

// What the screen hardware does besides the text cells and the graphics
// surface: presentation, the retrace, the graphics probe.
class Display {
 public:
  virtual ~Display() = default;
  // Returns at the start of the next display frame (1/70 s frames).
  virtual void WaitRetraceStart() = 0;
  // Called right after a stimulus has been drawn at its onset (just after
  // the retrace wait): the terminal shows it at once, a headless run with
  // VELKOR_FRAMES writes a frame, a simulated subject starts its answer.
  virtual void MarkStimulusOnset(Stimulus kind = Stimulus::Target) { (void)kind; }
  // Whether the 640x350 16-colour mode could be set.
  virtual bool ProbeEgaMode() = 0;
  // Brings the real screen up to date with the text cells (a no-op headless).
  virtual void Present() = 0;
  // When the frame that showed the stimulus marked last was presented
  // (program clock, ns); -1 where the backend cannot tell or it is not
  // shown yet.
  virtual int64_t LastOnsetShownNs() { return -1; }
  // Waits until the frame that shows the stimulus marked last is presented
  // and returns when that was (program clock, ns), so that a reaction time
  // counts from the frame the subject saw; -1 at once where the backend
  // shows a stimulus as it is drawn or cannot tell.
  virtual int64_t WaitOnsetShownNs() { return -1; }
};

// ---------------------------------------------------------------- speaker

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(double frequency_hz, double ticks) = 0;
  virtual void Click() = 0;
  virtual void Beep() = 0;
  // A tune in the old music notation; played or listed by the backend.
  virtual void Play(std::string_view tune) = 0;
};

// ---------------------------------------------------------------- printer

enum class PrinterStatus { Ok, NotReady, OutOfPaper, Failed };

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends bytes to the printer; a failure leaves the rest unsent.
  virtual PrinterStatus Write(std::string_view bytes) = 0;
  // Ends a print job (closes a print command's pipe); reports its outcome.
  virtual PrinterStatus Finish() = 0;
  // What a print command said when its last job failed (the last line it
  // wrote, control characters shown as '?'); empty otherwise.
  virtual std::string Problem() const { return {}; }
};

// ---------------------------------------------------------------- host

enum class BreakMode { Default, Ignore };

class Host {
 public:
  virtual ~Host() = default;
  // The processor to ourselves for the timed part of a run, as far as the
  // host allows (on the real clock: memory locked, one processor, real-time
  // scheduling); ended on every way out.
  virtual void BeginCriticalSection() = 0;
  virtual void EndCriticalSection() = 0;
  virtual bool InCriticalSection() const = 0;
  // One line naming what the host refused at the last begin (for the debug
  // screen); empty when it granted everything.
  virtual std::string CriticalSectionReport() const { return {}; }
  // Whether the critical section now holds the processor as it asked, on
  // the real clock: a multitasking host then has nothing to warn of.
  virtual bool ProcessorGranted() const { return false; }
  // Ctrl-C / Ctrl-Break: ignored while the field editor runs.
  virtual void SetBreakMode(BreakMode mode) = 0;
  // An environment variable, empty when unset.
  virtual std::string Env(const std::string& name) const = 0;
};

// ---------------------------------------------------------------- the machine

class Pc {
 public:
  virtual ~Pc() = default;
  virtual TextScreen& Text() = 0;
  virtual Graphics& Gfx() = 0;
  virtual Keyboard& Keys() = 0;
  virtual Clock& Time() = 0;
  virtual Display& Screen() = 0;
  virtual Speaker& Sound() = 0;
  virtual Printer& Print() = 0;
  virtual Host& System() = 0;

  // The backend's name: "headless", "terminal" or "window".
  virtual std::string BackendName() const = 0;

  // Ends the program: ends the critical section if still held, restores the
  // host terminal, writes the last transcript screen, exits with `status`.
  // `message`, when given, goes to standard error once the terminal is the
  // host's again, so that nothing drawn at the exit covers it.
  [[noreturn]] virtual void Exit(int status, const std::string& message = {}) = 0;
  // Starts another program of the system by its old name ("review",
  // "REVIEW.EXE", "rtconfig.exe") in place of this one, as VELKOR_EXEC says.
  // Returns only when the program could not be started, with the reason.
  virtual std::string HandOver(const std::string& program,
                               const std::vector<std::string>& args) = 0;
};

// Raised by the keyboard when the key script is used up while the program
// waits for a key; main lets it through to Pc::Exit(3).
struct KeyScriptExhausted {};

// Builds the machine the environment asks for (VELKOR_DISPLAY, VELKOR_CLOCK,
// VELKOR_KEYS, ...). A bad value or a bad key script prints a message on
// standard error and exits 2 before anything else happens.
// `program` names the caller ("examiner", "review", "velkor") for messages
// and the default backend.
std::unique_ptr<Pc> MakePc(const std::string& program);

}  // namespace velkor
