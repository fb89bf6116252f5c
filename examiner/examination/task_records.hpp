// What the session loop hands to a task runner (TaskSpec) and what a run
// leaves behind (TaskTally), with the engine flags kept beside them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velkor {

enum class InterferenceMode { None, Random, NonRandom };

// Room for 199 stimuli and the closing 0; 300 reaction times. Index 0 of
// every array is unused, as the trials count from 1.
inline constexpr int kMaxSequence = 200;
inline constexpr int kMaxTrials = 300;

struct TaskSpec {
  std::string Kind;  // "BASIC", "COMPL" or "SPECI"
  int16_t TaskNumber = 0;
  bool Practice = false;
  std::string StopRule;  // "FIXED", "CRITERION", or another word
  int16_t TrialCount = 0;
  double ExposureBase = 0;   // ms
  double ExposureExtra = 0;  // ms
  int16_t UseCarried = 0;
  int16_t InterferenceLead = 0;  // ms
  int16_t RandomIsi = 0;
  int16_t IsiMin = 0, IsiMax = 0;  // ms
  int16_t BlockCount = 0;
  std::string StimulusFile;
  std::string InterferenceFile;
  InterferenceMode Interference = InterferenceMode::None;
  std::array<int16_t, kMaxSequence + 1> Sequence{};
  std::array<int16_t, kMaxSequence + 1> InterferenceSequence{};
  std::array<int16_t, kMaxSequence + 1> PositionSequence{};
  std::array<std::string, 6> Instructions;
};

struct TaskTally {
  int16_t Position = 0;
  int16_t Accepted = 0;
  int16_t TooSlow = 0;
  int16_t Targets = 0;
  int16_t Distractors = 0;
  int16_t TruePositives = 0;
  int16_t Misses = 0;
  int16_t FalsePositives = 0;
  int16_t CorrectRejections = 0;
  std::array<int16_t, kMaxTrials + 1> TrialRt{};
  std::array<int16_t, kMaxTrials + 1> TargetHit{};
  std::array<int16_t, kMaxTrials + 1> DistractorQuiet{};

  // Every count back to 0, as each run starts.
  void Reset() { *this = TaskTally{}; }
};

struct EngineFlags {
  bool StopTask = false;
  // The examiner pressed Esc during a trial: the next ExaminerCheck asks
  // for the command that follows it.
  bool EscPending = false;
  bool TaskSkipped = false;
  double CarriedExposure = 0;  // ms
  bool NoRetraceSync = false;
  int16_t SizeClass = 0;
  double DisplayLag = 0;  // ms
};

}  // namespace velkor
