// The stimulus pictures of the current task and where they are drawn: 30
// primary and 20 interference slots, the places computed from the last
// picture file loaded, and exclusive-or drawing, so that drawing a picture
// twice at the same place erases it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "examiner/examination/picture_file.hpp"
#include "examiner/examination/stimulus_layout.hpp"

namespace velkor {

class Graphics;

struct StimulusBank {
  // Slot n holds the words of picture n (index 0 unused); an empty slot
  // draws nothing.
  std::array<std::vector<uint16_t>, kPrimarySlots + 1> Primary;
  std::array<std::vector<uint16_t>, kInterferenceSlots + 1> Interference;
  // The file each slot's picture came from, for error reports.
  std::array<std::string, kPrimarySlots + 1> PrimaryFile;
  std::array<std::string, kInterferenceSlots + 1> InterferenceFile;
  // The header of the last picture file loaded: it places the pictures.
  int16_t PictureWidth = 0, PictureHeight = 0, LastWord = 0;
  std::string HeaderFile;  // the file it came from
  // Computed when a task starts (PlaceForTask) and kept for all its blocks.
  StimulusLayout Layout;
  int InterferenceX = 0, InterferenceY = 0;

  // The places and frame for a task, from the picture size held now.
  void PlaceForTask(bool interference_task) {
    Layout = LayoutFor(PictureWidth, PictureHeight, interference_task);
    InterferenceX = Layout.primary_x;
    InterferenceY = Layout.primary_y;
  }
  // Moves the interference place beside the primary one (dx, dy each -1..1).
  void PlaceInterference(int dx, int dy) {
    InterferencePlace(Layout, dx, dy, InterferenceX, InterferenceY);
  }
};

}  // namespace velkor
