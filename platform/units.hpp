// Small conversions the backends share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pc.hpp"

namespace velkor {

inline constexpr int64_t kFrameNs = 1'000'000'000 / 70;  // the display's 70 Hz frames

// The start of the first display frame after `now_ns`.
inline int64_t NextFrameNs(int64_t now_ns) { return (now_ns / kFrameNs + 1) * kFrameNs; }

inline int64_t TicksToNs(double ticks) {
  return static_cast<int64_t>(ticks / kTicksPerSecond * 1e9 + 0.5);
}

// A number as a person would write it in a log line: 800, 2.5.
inline std::string FormatShort(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

}  // namespace velkor
