// The transcript of a run: dumps of the text screen and one line per sound,
// appended to the file VELKOR_TRANSCRIPT names.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

class Transcript {
 public:
  explicit Transcript(const std::string& path);  // empty path: no transcript
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  bool Active() const { return file_ != nullptr; }
  // "--- screen N: <reason> ---" and the 25 lines.
  void Screen(std::string_view reason, const std::vector<std::string>& lines);
  void Line(std::string_view text);

 private:
  std::FILE* file_ = nullptr;
  int screens_ = 0;
};

}  // namespace velkor
