// The headless machine: no real screen, keyboard or sound. Keys come from
// the key script, the screen and the sounds go to the transcript, the
// graphics screen to PNG frames when VELKOR_FRAMES asks for them.
#pragma once

#include "platform/basic_devices.hpp"
#include "platform/graphics_frames.hpp"
#include "platform/key_script.hpp"
#include "platform/pc_base.hpp"
#include "platform/script_keyboard.hpp"
#include "platform/simulated_subject.hpp"

#include <optional>

namespace velkor {

class HeadlessPc final : public PcBase {
 public:
  // `frames_folder`: where the graphics frames go (VELKOR_FRAMES), or empty.
  // `subject`: the simulated subject (VELKOR_SUBJECT), or nothing.
  HeadlessPc(PcSettings settings, std::vector<ScriptKey> script, std::string frames_folder = {},
             std::optional<SubjectSettings> subject = {})
      : PcBase(std::move(settings)),
        keyboard_(Time(), std::move(script), Cells(), Log()),
        frames_(Cells(), Surface(), std::move(frames_folder)),
        watched_keys_(keyboard_, frames_),
        display_(Time(), {},
                 [this](Stimulus kind) {
                   frames_.StimulusOnset();
                   if (subject_) subject_->Onset(kind, Time().MonotonicNs());
                 }),
        speaker_(Time(), Log()) {
    if (subject) {
      subject_.emplace(*subject);
      keyboard_.SetSubject(&*subject_);
    }
  }
  Keyboard& Keys() override { return watched_keys_; }
  Display& Screen() override { return display_; }
  Speaker& Sound() override { return speaker_; }
  std::string BackendName() const override { return "headless"; }

 private:
  std::optional<SimulatedSubject> subject_;
  ScriptKeyboard keyboard_;
  FrameRecorder frames_;
  FrameWatchingKeyboard watched_keys_;
  FrameDisplay display_;
  LoggedSpeaker speaker_;
};

}  // namespace velkor
