/*
 * Saves the surface as numbered PNG files, prompted by stimulus onsets and by keyboard calls on
 * their way to the wrapped keyboard. Both routes end in one write step, which notes the surface's
 * generation so that a later key wait can tell whether anything changed. A failed write empties
 * the folder name, which turns recording off for good.
 */
#include "platform/graphics_frames.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "platform/png_image.hpp"

namespace velkor {
namespace {

// The number of a file named frame-NNNN.png, 0 for any other name.
int FrameNumber(const std::string& name) {
  constexpr std::string_view kHead = "frame-", kTail = ".png";
  if (name.size() <= kHead.size() + kTail.size() || name.compare(0, kHead.size(), kHead) != 0 ||
      name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return 0;
  std::string digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  // Nine digits at most fit a 32-bit int; std::stoi would throw on a number too large.
  if (digits.empty() || digits.size() > 9) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  return std::stoi(digits);
}

}  // namespace

std::string PrepareFrameFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Whether the folder is there decides, not the result of creating it, so an existing one is
  // accepted.
  if (!std::filesystem::is_directory(folder, ec))
    return ec ? ec.message() : std::string("not a folder");
  return {};
}

FrameRecorder::FrameRecorder(const TextScreenMemory& text, const GraphicsSurface& surface,
                             std::string folder)
    : text_(text), surface_(surface), folder_(std::move(folder)) {
  if (folder_.empty()) return;
  std::error_code ec;
  // Files 7 and 41 give 42; a folder that cannot be opened leaves the number at 1.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
    next_number_ = std::max(next_number_, FrameNumber(entry.path().filename().string()) + 1);
}

void FrameRecorder::KeyWait() {
  if (!Active() || !text_.Graphics()) return;
  // Without written_any_, a surface still at generation 0 would match the initial
  // written_generation_ and get no first frame.
  if (written_any_ && surface_.Generation() == written_generation_) return;
  Write();
}

void FrameRecorder::StimulusOnset() {
  if (Active()) Write();
}

void FrameRecorder::Write() {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", next_number_);
  std::string path = folder_ + "/" + name;
  std::string png = EncodeSurfacePng(surface_);
  std::string problem;
  if (png.empty()) {
    problem = "the picture could not be encoded";
  } else {
    // Written whole or not at all, so that a reader never finds half a frame.
    try {
      files::WriteHostFileAtomically(path, png);
    } catch (const FatalError& error) {
      problem = error.Error();
    }
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "VELKOR_FRAMES: cannot write %s: %s; no more frames are written\n",
                 path.c_str(), problem.c_str());
    folder_.clear();
    return;
  }
  ++next_number_;
  written_any_ = true;
  written_generation_ = surface_.Generation();
}

std::string FrameWatchingKeyboard::Poll() {
  std::string key = keys_.Poll();
  if (!key.empty()) {
    polling_empty_ = false;
  } else if (!polling_empty_) {
    // Polls giving nothing, nothing, a key, nothing reach KeyWait on the first and the fourth.
    polling_empty_ = true;
    frames_.KeyWait();
  }
  return key;
}

std::string FrameWatchingKeyboard::Read() {
  polling_empty_ = false;
  // Comes before the read so that the frame shows the screen as it stands during the wait.
  frames_.KeyWait();
  return keys_.Read();
}

}  // namespace velkor
