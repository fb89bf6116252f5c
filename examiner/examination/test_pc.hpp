// A headless machine for the examiner's unit tests: the virtual clock from a
// chosen moment, scripted keys, no transcript.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/headless/headless_pc.hpp"

namespace velkor::examiner::testing {

// 2026-12-22 at 09:00:00, the moment the end-to-end runs start at.
inline StartMoment NineOClock() { return {{2026, 12, 22}, 9 * 3600.0}; }

inline std::unique_ptr<HeadlessPc> MakeTestPc(StartMoment start = NineOClock(),
                                              std::vector<ScriptKey> keys = {},
                                              std::unique_ptr<Clock> clock = nullptr) {
  PcSettings settings;
  settings.program = "examiner";
  settings.clock = clock ? std::move(clock) : std::make_unique<VirtualClock>(start, TimeBase::Tick);
  settings.exec = ExecMode::None;
  return std::make_unique<HeadlessPc>(std::move(settings), std::move(keys));
}

}  // namespace velkor::examiner::testing
