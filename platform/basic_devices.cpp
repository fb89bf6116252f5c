#include "platform/basic_devices.hpp"

#include "platform/music.hpp"
#include "platform/units.hpp"

namespace velkor {

void LoggedSpeaker::Tone(double frequency_hz, double ticks) {
  log_.Line("tone " + FormatShort(frequency_hz) + " Hz " + FormatShort(ticks) + " ticks");
  if (tone_sign_) tone_sign_(true);
  // The speaker holds the program for the length of the tone.
  if (ticks > 0) clock_.SleepUntilNs(clock_.MonotonicNs() + TicksToNs(ticks));
  if (tone_sign_) tone_sign_(false);
}

void LoggedSpeaker::Click() { log_.Line("click"); }

void LoggedSpeaker::Beep() {
  log_.Line("beep");
  if (bell_) bell_();
  clock_.SleepUntilNs(clock_.MonotonicNs() + 250'000'000);  // the old beep lasted 1/4 s
}

void LoggedSpeaker::Play(std::string_view tune) {
  log_.Line("tune " + std::string(tune));
  // The tune holds the program while it plays, as the speaker did.
  double seconds = TuneSeconds(ParseTune(tune));
  clock_.SleepUntilNs(clock_.MonotonicNs() + static_cast<int64_t>(seconds * 1e9));
}

void FrameDisplay::WaitRetraceStart() {
  Present();
  clock_.SleepUntilNs(NextFrameNs(clock_.MonotonicNs()));
}

}  // namespace velkor
