/*
 * Appends screen dumps and single lines to a log file, flushing after each call; without an open
 * file both writers do nothing.
 */
#include "platform/transcript.hpp"

namespace velkor {

Transcript::Transcript(const std::string& path) {
  if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

Transcript::~Transcript() {
  if (file_) std::fclose(file_);
}

void Transcript::Screen(std::string_view reason, const std::vector<std::string>& lines) {
  if (!file_) return;
  // The precision bounds the read, since a string_view need not end in a null byte.
  std::fprintf(file_, "--- screen %d: %.*s ---\n", ++screens_, static_cast<int>(reason.size()),
               reason.data());
  for (const auto& line : lines) std::fprintf(file_, "%s\n", line.c_str());
  std::fflush(file_);
}

void Transcript::Line(std::string_view text) {
  if (!file_) return;
  std::fprintf(file_, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(file_);
}

}  // namespace velkor
