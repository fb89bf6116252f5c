// Devices that headless and terminal runs share: a speaker that lists its
// sounds in the transcript (and rings the terminal bell when asked), and
// the 70 Hz frame clock behind the retrace wait.
#pragma once

#include <functional>

#include "platform/pc.hpp"
#include "platform/transcript.hpp"

namespace velkor {

class LoggedSpeaker final : public Speaker {
 public:
  // `bell` is called for a beep (nothing for headless runs); `tone_sign`
  // with true as a tone starts and false as it ends, where the tone itself
  // cannot be heard (a terminal): the examiner's sign of it.
  LoggedSpeaker(Clock& clock, Transcript& log, std::function<void()> bell = {},
                std::function<void(bool)> tone_sign = {})
      : clock_(clock), log_(log), bell_(std::move(bell)), tone_sign_(std::move(tone_sign)) {}
  void Tone(double frequency_hz, double ticks) override;
  void Click() override;
  void Beep() override;
  void Play(std::string_view tune) override;

 private:
  Clock& clock_;
  Transcript& log_;
  std::function<void()> bell_;
  std::function<void(bool)> tone_sign_;
};

class FrameDisplay final : public Display {
 public:
  // `present` brings the real screen up to date (nothing for headless runs);
  // `onset` is told of each stimulus onset (the headless frame recorder).
  FrameDisplay(Clock& clock, std::function<void()> present = {},
               std::function<void(Stimulus)> onset = {})
      : clock_(clock), present_(std::move(present)), onset_(std::move(onset)) {}
  void WaitRetraceStart() override;
  void MarkStimulusOnset(Stimulus kind = Stimulus::Target) override {
    Present();
    if (onset_) onset_(kind);
  }
  bool ProbeEgaMode() override { return true; }
  void Present() override {
    if (present_) present_();
  }

 private:
  Clock& clock_;
  std::function<void()> present_;
  std::function<void(Stimulus)> onset_;
};

}  // namespace velkor
