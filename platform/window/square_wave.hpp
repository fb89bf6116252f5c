// The speaker's sound as samples: a queue of tones (a frequency for a number
// of samples, 0 Hz a silence) rendered as a square wave. The audio thread
// takes samples while the program's thread adds tones, so both sides lock.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace velkor {

class SquareWave {
 public:
  explicit SquareWave(int sample_rate, int16_t amplitude = 6000)
      : rate_(sample_rate), amplitude_(amplitude) {}

  // Adds a tone after those queued (frequencies outside the audible range
  // play as silence, as the speaker gave nothing one could hear).
  void Add(double frequency_hz, double seconds);
  // A very short pulse, the speaker's click.
  void AddClick();
  // Fills `out` with what plays next; silence once the queue is empty.
  void Render(std::span<int16_t> out);
  // Samples still queued.
  int64_t Pending() const;
  int Rate() const { return rate_; }

 private:
  struct Segment {
    double frequency_hz;
    int64_t samples;
  };
  mutable std::mutex mutex_;
  std::deque<Segment> queue_;
  int rate_;
  int16_t amplitude_;
  double phase_ = 0;  // 0-1, carried across tones so that joins do not click
};

}  // namespace velkor
