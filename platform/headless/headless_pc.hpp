// The headless machine: no real screen, keyboard or sound. Keys come from
// the key script, the screen and the sounds go to the transcript.
#pragma once

#include "platform/basic_devices.hpp"
#include "platform/key_script.hpp"
#include "platform/pc_base.hpp"
#include "platform/script_keyboard.hpp"

namespace velkor {

class HeadlessPc final : public PcBase {
 public:
  HeadlessPc(PcSettings settings, std::vector<ScriptKey> script)
      : PcBase(std::move(settings)),
        keyboard_(Time(), std::move(script), Cells(), Log()),
        display_(Time()),
        speaker_(Time(), Log()) {}
  Keyboard& Keys() override { return keyboard_; }
  Display& Screen() override { return display_; }
  Speaker& Sound() override { return speaker_; }
  std::string BackendName() const override { return "headless"; }

 private:
  ScriptKeyboard keyboard_;
  FrameDisplay display_;
  LoggedSpeaker speaker_;
};

}  // namespace velkor
