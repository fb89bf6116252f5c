/*
 * Queues tones and turns them into square-wave samples, front segment first. Add and AddClick
 * append under the mutex; Render takes samples off the front, so a tone longer than one buffer
 * continues in the next call.
 */
#include "platform/window/square_wave.hpp"

#include <algorithm>
#include <cmath>

namespace velkor {

void SquareWave::Add(double frequency_hz, double seconds) {
  auto samples = static_cast<int64_t>(std::llround(seconds * rate_));
  if (samples <= 0) return;
  // The length is already fixed, so a tone outside the range still takes its full time as silence.
  if (frequency_hz < 20 || frequency_hz > rate_ / 2.0) frequency_hz = 0;
  std::lock_guard lock(mutex_);
  queue_.push_back({frequency_hz, samples});
}

void SquareWave::AddClick() {
  // One half wave of about a millisecond: a single push of the cone.
  std::lock_guard lock(mutex_);
  // At 44100 samples a second this is 44 samples, about half of a 500 Hz wave's 88.2.
  queue_.push_back({500, std::max<int64_t>(1, rate_ / 1000)});
}

void SquareWave::Render(std::span<int16_t> out) {
  std::lock_guard lock(mutex_);
  size_t done = 0;
  while (done < out.size() && !queue_.empty()) {
    Segment& segment = queue_.front();
    double step = segment.frequency_hz / rate_;
    while (done < out.size() && segment.samples > 0) {
      if (step == 0) {
        out[done] = 0;
      } else {
        out[done] = phase_ < 0.5 ? amplitude_ : static_cast<int16_t>(-amplitude_);
        phase_ += step;
        if (phase_ >= 1) phase_ -= 1;
      }
      ++done;
      --segment.samples;
    }
    if (segment.samples == 0) queue_.pop_front();
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), int16_t{0});
}

int64_t SquareWave::Pending() const {
  std::lock_guard lock(mutex_);
  int64_t total = 0;
  for (const auto& segment : queue_) total += segment.samples;
  return total;
}

}  // namespace velkor
