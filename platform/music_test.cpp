/*
 * Parses short tunes and checks the pitch, total time and articulation that come out. Each string
 * starts from the parser's defaults, so cases do not affect one another.
 */
#include "platform/music.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(Tunes, NotesOctavesAndAccidentals) {
  struct Case {
    const char* tune;
    double hz;
  };
  const Case cases[] = {
      {"O3 A", 440.0},       {"O4 A", 880.0},   {"O3 C", 261.6256}, {"O3 C#", 277.1826},
      {"O3 D-", 277.1826},   {"O3 C+", 277.1826}, {"O2 A", 220.0},  {"O3>A", 880.0},
      {"O4<A", 440.0},       {"N46", 440.0},    {"o3 a", 440.0},
  };
  for (const auto& c : cases) {
    auto notes = ParseTune(c.tune);
    // Stops here on a wrong count, since the next line reads the first note.
    ASSERT_EQ(notes.size(), 1u) << c.tune;
    EXPECT_NEAR(notes[0].frequency_hz, c.hz, 0.001) << c.tune;
  }
}

TEST(Tunes, LengthsTempoDotsPausesAndArticulation) {
  // At the default tempo 120 a quarter note lasts 0.5 s, 7/8 of it sounding.
  auto quarter = ParseTune("C");
  EXPECT_DOUBLE_EQ(quarter[0].sound_s, 0.4375);
  EXPECT_DOUBLE_EQ(quarter[0].silence_s, 0.0625);
  struct Case {
    const char* tune;
    double seconds;
  };
  // T240 L16 makes each note 240 / (240 * 16) = 0.0625 s, four of them 0.25. T10 is out of range,
  // so tempo 120 stays. MS moves time from sound to silence without changing the total.
  const Case cases[] = {
      {"C8", 0.25},   {"L8 C D", 0.5},     {"T60 C", 1.0},      {"C.", 0.75},
      {"C..", 0.875}, {"P4", 0.5},         {"P2.", 1.5},        {"T240 L16 CDEF", 0.25},
      {"MS C", 0.5},  {"N0", 0.5},         {"T10 C", 0.5},      {"", 0},
      {"X$ Q C", 0.5},  // what it cannot read is skipped
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TuneSeconds(ParseTune(c.tune)), c.seconds) << c.tune;
  EXPECT_DOUBLE_EQ(ParseTune("ML C")[0].silence_s, 0.0);
  EXPECT_DOUBLE_EQ(ParseTune("MS C")[0].sound_s, 0.375);
  EXPECT_DOUBLE_EQ(ParseTune("P4")[0].frequency_hz, 0.0);
}

}  // namespace
}  // namespace velkor
