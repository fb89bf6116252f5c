// Frames of the graphics screen for headless runs (VELKOR_FRAMES=DIR): the
// surface written as numbered PNG files, "frame-0001.png" on, so a test or
// a reader can see what the subject would have seen.
#pragma once

#include <string>

#include "platform/graphics_surface.hpp"
#include "platform/pc.hpp"
#include "platform/text_screen_memory.hpp"

namespace velkor {

// Writes a frame at every stimulus onset, and at every key wait while the
// screen is in graphics mode unless the surface is the same as in the frame
// before (a trial's waits would otherwise repeat its onset frame). Numbers
// go on from the highest frame already in the folder, so the programs of
// one session (examiner, then review) number their frames in one order.
// A frame that cannot be written is reported once on standard error and
// recording stops; the run itself goes on.
class FrameRecorder {
 public:
  // An empty `folder` records nothing.
  FrameRecorder(const TextScreenMemory& text, const GraphicsSurface& surface, std::string folder);

  bool Active() const { return !folder_.empty(); }
  void KeyWait();
  void StimulusOnset();
  // The number the next frame will get.
  int NextNumber() const { return next_number_; }

 private:
  void Write();

  const TextScreenMemory& text_;
  const GraphicsSurface& surface_;
  std::string folder_;
  int next_number_ = 1;
  bool written_any_ = false;
  uint64_t written_generation_ = 0;
};

// A keyboard that tells the recorder when the program waits for a key:
// every Read, and the first of a run of polls that find no key.
class FrameWatchingKeyboard final : public Keyboard {
 public:
  FrameWatchingKeyboard(Keyboard& keys, FrameRecorder& frames) : keys_(keys), frames_(frames) {}
  std::string Poll() override;
  std::string Read() override;
  void Flush() override { keys_.Flush(); }
  ShiftState Shift() const override { return keys_.Shift(); }
  void SetInsert(bool on) override { keys_.SetInsert(on); }
  bool Enhanced() const override { return keys_.Enhanced(); }
  void Push(std::string key) override { keys_.Push(std::move(key)); }

 private:
  Keyboard& keys_;
  FrameRecorder& frames_;
  bool polling_empty_ = false;
};

// Makes sure the folder exists (creating it and its parents if needed);
// the reason when it cannot be used, empty when it can.
std::string PrepareFrameFolder(const std::string& folder);

}  // namespace velkor
