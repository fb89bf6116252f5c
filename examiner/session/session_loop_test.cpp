#include "examiner/session/session_loop.hpp"

#include <gtest/gtest.h>

namespace velkor::examiner {
namespace {

// Norms for task 4 whose z-scores come out exact in binary: mean RT 300 ms,
// SD 10 (z2 = -(trimmed mean - 300) / 10); A' mean 0.75, SD 0.125.
SessionNorms ExactNorms() {
  SessionNorms norms;
  norms.TaskCount = 11;
  norms.Values.resize(12);
  for (auto& task : norms.Values) {
    task[2] = {300.0f, 10.0f};
    task[5] = {0.75f, 0.125f};
  }
  return norms;
}

TaskSummary Summary(double z2, double z5, int16_t count = 20) {
  TaskSummary summary;
  summary.Count = count;
  summary.FeedbackTrimmedMean = 300 - 10 * z2;
  summary.APrime = 0.75 + 0.125 * z5;
  return summary;
}

TEST(FeedbackChoice, PoorAverageAndGoodAtTheirBoundaries) {
  enum { kPoor, kAverage, kGood };
  const struct {
    const char* name;
    bool choice;
    double z2, z5;
    int message;
  } cases[] = {
      // Simple tasks: z2 <= -2 is poor, z2 > 1 good.
      {"simple, z2 exactly -2", false, -2, 0, kPoor},
      {"simple, just above -2", false, -1.9375, 0, kAverage},
      {"simple, z2 exactly 1", false, 1, 0, kAverage},
      {"simple, just above 1", false, 1.0625, 0, kGood},
      // A' does not count for a simple task.
      {"simple, poor A'", false, 0, -3, kAverage},
      // Choice tasks: either z at -2 or below is poor; both above 1 good.
      {"choice, z2 exactly -2", true, -2, 0, kPoor},
      {"choice, z5 exactly -2", true, 0, -2, kPoor},
      {"choice, both just above -2", true, -1.9375, -1.9375, kAverage},
      {"choice, fast but z5 exactly 1", true, 2, 1, kAverage},
      {"choice, accurate but z2 exactly 1", true, 1, 2, kAverage},
      {"choice, both just above 1", true, 1.0625, 1.0625, kGood},
      {"choice, fast but poor A'", true, 3, -2, kPoor},
  };
  const SessionNorms norms = ExactNorms();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskSpec task;
    task.TaskNumber = 4;
    EXPECT_EQ(FeedbackChoice(norms, task, Summary(c.z2, c.z5), c.choice), c.message);
  }
}

TEST(FeedbackChoice, WithoutNormsOrTimesTheMessageIsTheAverageOne) {
  const SessionNorms norms = ExactNorms();
  TaskSpec task;
  task.TaskNumber = 4;
  // Fewer than 5 times leave no trimmed mean to judge.
  EXPECT_EQ(FeedbackChoice(norms, task, Summary(3, 0, 4), false), 1);
  EXPECT_EQ(FeedbackChoice(norms, task, Summary(-3, 0, 4), false), 1);
  // A task number beyond the norms file.
  task.TaskNumber = 12;
  EXPECT_EQ(FeedbackChoice(norms, task, Summary(-3, -3), true), 1);
  EXPECT_EQ(FeedbackChoice(SessionNorms{}, task, Summary(-3, -3), false), 1);
  // Recognition memory's z2 is set to 2: only A' decides.
  task.TaskNumber = 11;
  EXPECT_EQ(FeedbackChoice(norms, task, Summary(-3, 1.0625), true), 2);
  EXPECT_EQ(FeedbackChoice(norms, task, Summary(-3, 0), true), 1);
}

}  // namespace
}  // namespace velkor::examiner
