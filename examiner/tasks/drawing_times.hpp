// How long a picture takes to draw, by width class.
#pragma once

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// Measures how long a picture of each width class takes to draw
// (LogoTimes). Runs only on the first start of a day.
void CalibrateDrawingTimes(ExaminerState& state);

}  // namespace velkor::examiner
