// Tunes in the old speaker music notation: notes A-G with # + (sharp) or -
// (flat), a length and dots; O octave (0-6, 3 holds middle C), > and <;
// L default length; T tempo in quarter notes a minute; P pause; N note
// number (0 a rest); MN/ML/MS normal, legato, staccato; MF/MB are accepted.
// Anything else is skipped, so a mistyped tune plays what it can.
#pragma once

#include <string_view>
#include <vector>

namespace velkor {

struct Note {
  double frequency_hz = 0;  // 0 for a rest
  double sound_s = 0;       // how long the tone sounds
  double silence_s = 0;     // the gap after it (articulation)
};

std::vector<Note> ParseTune(std::string_view tune);
double TuneSeconds(const std::vector<Note>& notes);

}  // namespace velkor
