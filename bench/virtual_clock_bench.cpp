// How fast the virtual clock lets a headless run spend program time: a run
// that spends 60 s in clock steps (a 1 ms busy loop and a keyboard poll each)
// must take well under a second of wall time.
#include <benchmark/benchmark.h>

#include "platform/clock.hpp"
#include "platform/script_keyboard.hpp"
#include "platform/text_screen_memory.hpp"
#include "platform/transcript.hpp"

namespace velkor {
namespace {

void SixtySecondsOfClockSteps(benchmark::State& state) {
  for (auto _ : state) {
    VirtualClock clock(StartMoment{{2026, 12, 22}, 32400}, TimeBase::Tick);
    TextScreenMemory screen;
    Transcript transcript("");
    ScriptKeyboard keyboard(clock, {}, screen, transcript);
    int64_t steps = 0;
    while (clock.MonotonicNs() < 60'000'000'000LL) {
      clock.BusyLoop(998'000);
      benchmark::DoNotOptimize(keyboard.Poll());
      ++steps;
    }
    benchmark::DoNotOptimize(steps);
  }
}
BENCHMARK(SixtySecondsOfClockSteps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velkor

BENCHMARK_MAIN();
