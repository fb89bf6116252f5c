// The values of VELKOR_SUBJECT and VELKOR_NOW: the first byte picks which.
// What they accept must be usable: a simulated subject's rates within 0-1
// and its times not negative; a moment within a day.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "platform/clock.hpp"
#include "platform/simulated_subject.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text = velkor::fuzz::AsText(data + 1, size - 1);
  if (data[0] & 1) {
    std::string problem;
    const auto subject = velkor::ParseSubjectSettings(text, problem);
    if (subject) {
      if (!(subject->rt_ms >= 0) || !(subject->sd_ms >= 0)) std::abort();
      if (!(subject->hit >= 0 && subject->hit <= 1)) std::abort();
      if (!(subject->false_alarm >= 0 && subject->false_alarm <= 1)) std::abort();
      // The subject it makes answers a few stimuli.
      velkor::SimulatedSubject simulated(*subject);
      for (int64_t onset = 0; onset < 5; ++onset) {
        simulated.Onset(velkor::Stimulus::Target, onset * 1'000'000'000);
        simulated.TakeDue(onset * 1'000'000'000);
      }
    } else if (problem.empty()) {
      std::abort();
    }
  } else {
    velkor::StartMoment moment;
    if (velkor::ParseMoment(text, moment)) {
      if (!(moment.seconds_since_midnight >= 0 && moment.seconds_since_midnight < 86400)) std::abort();
      if (moment.date.month < 1 || moment.date.month > 12 || moment.date.day < 1) std::abort();
      velkor::VirtualClock clock(moment, velkor::TimeBase::Tick);
      clock.Ticks();
      clock.Date();
      clock.TimeOfDay();
    }
  }
  return 0;
}
