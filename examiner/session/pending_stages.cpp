// Stages of the examiner that are not built yet. Each is replaced whole by
// its own code when that lands; until then start-up runs up to the session
// and says plainly that no examination can be given.
#include "examiner/session/start_up.hpp"

namespace velkor::examiner {

// Until picture files can be drawn the logo times stay 0.
void CalibrateDrawingTimes(ExaminerState&) {}

}  // namespace velkor::examiner
