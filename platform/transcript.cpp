#include "platform/transcript.hpp"

#include "platform/terminal_text.hpp"

namespace velkor {

Transcript::Transcript(const std::string& path) {
  if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

Transcript::~Transcript() {
  if (file_) std::fclose(file_);
}

void Transcript::Screen(std::string_view reason, const std::vector<std::string>& lines) {
  if (!file_) return;
  // Key names and tunes come from files; the transcript is read with cat.
  std::fprintf(file_, "--- screen %d: %s ---\n", ++screens_, ForTerminal(reason).c_str());
  for (const auto& line : lines) std::fprintf(file_, "%s\n", line.c_str());
  std::fflush(file_);
}

void Transcript::Line(std::string_view text) {
  if (!file_) return;
  std::fprintf(file_, "%s\n", ForTerminal(text).c_str());
  std::fflush(file_);
}

}  // namespace velkor
