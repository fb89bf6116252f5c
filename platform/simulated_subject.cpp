/*
 * Plays a subject who presses a key after stimuli. ParseSubjectSettings reads the settings, Onset
 * draws whether and when a press follows and queues it in presses_, and TakeDue hands presses out
 * once their time has come. The random numbers come from state_ alone, so the same starting state
 * and the same order of onsets give the same draws.
 */
#include "platform/simulated_subject.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/compiler_faults.hpp"

namespace velkor {

std::optional<SubjectSettings> ParseSubjectSettings(std::string_view text, std::string& problem) {
  SubjectSettings s;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
      problem = "'" + std::string(part) + "' is not name=value";
      VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
      return std::nullopt;
    }
    std::string name(part.substr(0, eq));
    std::string value(part.substr(eq + 1));
    char* end = nullptr;
    double number = std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use, so "300ms" is caught by end; the finite
    // test keeps out "inf" and "nan".
    if (value.empty() || *end != '\0' || !std::isfinite(number)) {
      problem = name + " needs a number, not '" + value + "'";
      return std::nullopt;
    }
    if (name == "rt" && number >= 0) {
      s.rt_ms = number;
    } else if (name == "sd" && number >= 0) {
      s.sd_ms = number;
    } else if (name == "hit" && number >= 0 && number <= 1) {
      s.hit = number;
    } else if (name == "fa" && number >= 0 && number <= 1) {
      s.false_alarm = number;
    } else if (name == "seed" && number >= 0 && number < 0x1p64 && number == std::floor(number)) {
      // The value is whole and below 2 to the 64th, so the cast loses nothing.
      s.seed = static_cast<uint64_t>(number);
    } else {
      problem = "unknown or out of range: " + std::string(part) +
                " (rt and sd in ms, hit and fa from 0 to 1, seed a whole number)";
      return std::nullopt;
    }
  }
  return s;
}

double SimulatedSubject::Uniform() {
  // splitmix64: small, fast and the same on every platform.
  state_ += 0x9E3779B97F4A7C15ULL;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // The top 53 bits, as many as a double holds exactly, give a value from 0 up to but not
  // including 1.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

double SimulatedSubject::Normal() {
  // Box-Muller, one value per call.
  double u1 = Uniform(), u2 = Uniform();
  // Uniform may return 0, whose logarithm is infinite.
  if (u1 < 1e-300) u1 = 1e-300;
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.14159265358979323846 * u2);
}

void SimulatedSubject::Onset(Stimulus kind, int64_t now_ns) {
  double chance = kind == Stimulus::Target ? settings_.hit : settings_.false_alarm;
  // Both draws are made every time, so one setting does not shift the
  // random numbers of the other.
  double decide = Uniform();
  double rt = std::max(100.0, settings_.rt_ms + settings_.sd_ms * Normal());
  // A chance of 1 gives a press every time, as decide stays below 1; a chance of 0 never does.
  if (decide >= chance) return;
  int64_t due = now_ns + static_cast<int64_t>(std::llround(rt * 1e6));
  // Kept in order of time, since a slow press to one onset may fall after a quick one to the next.
  presses_.insert(std::upper_bound(presses_.begin(), presses_.end(), due), due);
}

std::string SimulatedSubject::TakeDue(int64_t now_ns) {
  // Takes one press per call; a second one already due waits for the next call.
  if (presses_.empty() || presses_.front() > now_ns) return {};
  presses_.pop_front();
  return " ";
}

std::optional<int64_t> SimulatedSubject::NextDueNs() const {
  if (presses_.empty()) return std::nullopt;
  return presses_.front();
}

}  // namespace velkor
