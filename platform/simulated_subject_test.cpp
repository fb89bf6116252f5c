/*
 * Checks the simulated subject through its public calls alone, feeding onsets and polling with
 * made-up clock values, so no test waits in real time. Each timing test polls past the due time
 * before the next onset, so that NextDueNs speaks of the latest stimulus.
 */
#include "platform/simulated_subject.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(SimulatedSubject, ReadsItsSettings) {
  std::string problem;
  auto s = ParseSubjectSettings("rt=350.5,sd=0,hit=0.8,fa=0.25,seed=9", problem);
  ASSERT_TRUE(s) << problem;
  EXPECT_DOUBLE_EQ(s->rt_ms, 350.5);
  EXPECT_DOUBLE_EQ(s->sd_ms, 0);
  EXPECT_DOUBLE_EQ(s->hit, 0.8);
  EXPECT_DOUBLE_EQ(s->false_alarm, 0.25);
  EXPECT_EQ(s->seed, 9u);
  // These cover a part without a value, text for a number, rates outside 0 to 1, an unknown name,
  // an empty part, and seeds that do not fit an unsigned 64-bit integer.
  for (const char* bad : {"rt", "rt=fast", "hit=1.5", "fa=-0.1", "speed=3", "rt=400,,",
                          "seed=7.7e32", "seed=1.5", "seed=-1"}) {
    EXPECT_FALSE(ParseSubjectSettings(bad, problem)) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
}

TEST(SimulatedSubject, PressesAfterItsReactionTimeAndOnlyAsOftenAsItsRatesSay) {
  SubjectSettings settings;
  settings.rt_ms = 400;
  settings.sd_ms = 0;
  SimulatedSubject subject(settings);
  subject.Onset(Stimulus::Target, 1'000'000'000);
  EXPECT_EQ(subject.TakeDue(1'399'999'999), "");
  EXPECT_EQ(*subject.NextDueNs(), 1'400'000'000);
  EXPECT_EQ(subject.TakeDue(1'400'000'000), " ");
  EXPECT_FALSE(subject.NextDueNs());
  subject.Onset(Stimulus::Distractor, 2'000'000'000);  // fa = 0: no press
  EXPECT_FALSE(subject.NextDueNs());

  // Seeded: the same settings give the same presses, and the hit rate holds.
  settings.hit = 0.5;
  settings.seed = 42;
  SimulatedSubject a(settings), b(settings);
  int presses = 0;
  // Onsets are 10 s apart and presses are taken 500 ms after each, past the fixed 400 ms reaction
  // time, so no press carries over.
  for (int i = 0; i < 1000; ++i) {
    a.Onset(Stimulus::Target, i * 10'000'000'000LL);
    b.Onset(Stimulus::Target, i * 10'000'000'000LL);
    EXPECT_EQ(a.NextDueNs().has_value(), b.NextDueNs().has_value());
    if (!a.TakeDue(i * 10'000'000'000LL + 500'000'000).empty()) ++presses;
    b.TakeDue(i * 10'000'000'000LL + 500'000'000);
  }
  // The expected count is 500 with a standard deviation near 16.
  EXPECT_GT(presses, 450);
  EXPECT_LT(presses, 550);
}

TEST(SimulatedSubject, NeverAnswersFasterThan100Ms) {
  SubjectSettings settings;
  // With this mean and spread, over half the raw draws would fall below 100 ms.
  settings.rt_ms = 50;
  settings.sd_ms = 300;
  SimulatedSubject subject(settings);
  for (int i = 0; i < 200; ++i) {
    int64_t onset = i * 10'000'000'000LL;
    subject.Onset(Stimulus::Target, onset);
    EXPECT_GE(*subject.NextDueNs() - onset, 100'000'000);
    subject.TakeDue(onset + 9'000'000'000LL);
  }
}

}  // namespace
}  // namespace velkor
