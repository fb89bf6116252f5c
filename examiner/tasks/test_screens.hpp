// Helpers for the task engine's unit tests: a headless examiner state,
// snapshots of the graphics surface and the text cells, pictures made from
// a pixel rule, and a temporary working folder for picture files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/compiler_faults.hpp"
#include "examiner/examination/examiner_state.hpp"
#include "examiner/examination/test_pc.hpp"

namespace velkor::examiner::testing {

// A headless machine and an examiner state on it, the loop clock set to
// 1 ms steps.
struct TestExaminer {
  std::unique_ptr<HeadlessPc> pc = MakeTestPc();
  ExaminerState state{*pc, ""};
  TestExaminer() {
    state.Clock.DelayRes = 1.0;
    state.Clock.KeyRes = 1.0;
    state.Clock.LoopsPerMs = 1'000'000;  // 1 ms a step, its key poll inside it
  }
};

inline std::vector<uint8_t> Pixels(const Graphics& g) {
  std::vector<uint8_t> out;
  out.reserve(kGraphicsWidth * kGraphicsHeight);
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x) out.push_back(static_cast<uint8_t>(g.PixelAt(x, y)));
  return out;
}

// The pixels that differ between two snapshots, as "(x,y)" for messages.
inline std::string Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (++shown > 12) return out + " ...";
    out += " (" + std::to_string(i % kGraphicsWidth) + "," + std::to_string(i / kGraphicsWidth) +
           ")";
  }
  return out;
}

inline std::vector<Cell> Cells(const TextScreen& text) {
  std::vector<Cell> out;
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= text.Columns(); ++column)
      out.push_back(text.GetCell(0, row, column));
  return out;
}

// A picture of w x h pixels in the old bitmap layout, colour(x, y) 0-3.
inline std::vector<uint16_t> MakePicture(int w, int h, const std::function<int(int, int)>& colour) {
  const int row_bytes = (2 * w + 7) / 8;
  std::vector<uint8_t> bytes(static_cast<size_t>(row_bytes) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bytes[y * row_bytes + x / 4] |=
          static_cast<uint8_t>((colour(x, y) & 3) << (6 - 2 * (x % 4)));
  if (bytes.size() % 2) bytes.push_back(0);
  std::vector<uint16_t> words{static_cast<uint16_t>(2 * w), static_cast<uint16_t>(h)};
  for (size_t i = 0; i < bytes.size(); i += 2)
    words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return words;
}

// The text of a picture file holding `pictures`, all of one word count.
inline std::string PictureFileText(int width, int height,
                                   const std::vector<std::vector<uint16_t>>& pictures) {
  std::string text = std::to_string(width) + "," + std::to_string(height) + "," +
                     std::to_string(pictures.empty() ? 2 : pictures[0].size() - 1) + "\r\n";
  for (const auto& words : pictures) {
    VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
    for (size_t i = 0; i < words.size(); ++i)
      text += (i ? " " : "") + std::to_string(static_cast<int16_t>(words[i]));
    VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
    text += "\r\n";
  }
  return text;
}

// Runs each test in a fresh temporary folder.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velkor-tasks-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  std::filesystem::path dir_, old_;
};

}  // namespace velkor::examiner::testing
