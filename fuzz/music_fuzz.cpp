// The tune parser over any battery tune: it ends, and every note it gives
// the speaker is a frequency and two lengths the speaker can play.
#include <cmath>
#include <cstdlib>

#include "fuzz/fuzz_support.hpp"
#include "platform/music.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<velkor::Note> notes = velkor::ParseTune(velkor::fuzz::AsText(data, size));
  for (const velkor::Note& note : notes) {
    if (!std::isfinite(note.frequency_hz) || note.frequency_hz < 0) std::abort();
    if (!std::isfinite(note.sound_s) || note.sound_s < 0) std::abort();
    if (!std::isfinite(note.silence_s) || note.silence_s < 0) std::abort();
  }
  if (!std::isfinite(velkor::TuneSeconds(notes))) std::abort();
  return 0;
}
