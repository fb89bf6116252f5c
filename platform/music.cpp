/*
 * Reads a tune string from left to right and turns it into timed notes. Octave, length, tempo and
 * articulation persist as running state, so a command affects only what follows it. The small
 * lambdas share the read position: a note's length must be read before its dots, which sound()
 * consumes.
 */
#include "platform/music.hpp"

#include <cctype>
#include <cmath>

namespace velkor {
namespace {

// Semitones of C D E F G A B above C.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // indexed by letter - 'A'

// Note number 1 is C of octave 0; A of octave 3 (number 46) is 440 Hz.
double NoteFrequency(int number) { return 440.0 * std::pow(2.0, (number - 46) / 12.0); }

}  // namespace

std::vector<Note> ParseTune(std::string_view tune) {
  std::vector<Note> notes;
  int octave = 4, length = 4, tempo = 120;
  double articulation = 7.0 / 8.0;
  size_t i = 0;
  auto number = [&](int fallback) {
    if (i >= tune.size() || !std::isdigit(static_cast<unsigned char>(tune[i]))) return fallback;
    int n = 0;
    while (i < tune.size() && std::isdigit(static_cast<unsigned char>(tune[i])) && n < 100000)
      n = n * 10 + (tune[i++] - '0');
    return n;
  };
  auto dots = [&] {
    double factor = 1, add = 0.5;
    while (i < tune.size() && tune[i] == '.') {
      // One dot gives 1.5, two give 1.75.
      factor += add;
      add /= 2;
      ++i;
    }
    return factor;
  };
  // A whole note is four quarters of 60 / tempo seconds: at tempo 120 a length of 4 gives 240 /
  // 480 = 0.5 s. Length 0 counts as 1, which avoids dividing by zero.
  auto seconds = [&](int len) { return 240.0 / (tempo * (len < 1 ? 1 : len)); };
  auto sound = [&](int note_number, int len) {
    double whole = seconds(len) * dots();
    if (note_number <= 0) {
      notes.push_back({0, 0, whole});
    } else {
      notes.push_back({NoteFrequency(note_number), whole * articulation, whole * (1 - articulation)});
    }
  };
  while (i < tune.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(tune[i++])));
    if (c >= 'A' && c <= 'G') {
      int semitone = kSemitone[c - 'A'];
      if (i < tune.size() && (tune[i] == '#' || tune[i] == '+')) {
        ++semitone;
        ++i;
      } else if (i < tune.size() && tune[i] == '-') {
        --semitone;
        ++i;
      }
      int len = number(length);
      // O3 A gives 3 * 12 + 9 + 1 = 46, the 440 Hz note.
      sound(octave * 12 + semitone + 1, len);
    } else if (c == 'O') {
      int o = number(octave);
      // Too high an octave is lowered to 6, whereas L and T ignore values out of range.
      octave = o > 6 ? 6 : o;
    } else if (c == '>') {
      if (octave < 6) ++octave;
    } else if (c == '<') {
      if (octave > 0) --octave;
    } else if (c == 'L') {
      int n = number(length);
      if (n >= 1 && n <= 64) length = n;
    } else if (c == 'T') {
      int n = number(tempo);
      if (n >= 32 && n <= 255) tempo = n;
    } else if (c == 'P') {
      sound(0, number(length));
    } else if (c == 'N') {
      int n = number(0);
      sound(n > 84 ? 84 : n, length);
    } else if (c == 'M' && i < tune.size()) {
      // The mode letter is consumed even when it changes nothing; otherwise the F of MF or the B
      // of MB would be played as a note.
      char mode = static_cast<char>(std::toupper(static_cast<unsigned char>(tune[i++])));
      if (mode == 'N') articulation = 7.0 / 8.0;
      if (mode == 'L') articulation = 1.0;
      if (mode == 'S') articulation = 3.0 / 4.0;
    }
  }
  return notes;
}

double TuneSeconds(const std::vector<Note>& notes) {
  double total = 0;
  for (const auto& note : notes) total += note.sound_s + note.silence_s;
  return total;
}

}  // namespace velkor
