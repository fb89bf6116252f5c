// A plain listing of the scored measures, one row per task block: the
// report step of `review` until its standard and paged reports take over
// (they replace this file and its one function).
#pragma once

#include <string>

#include "platform/pc.hpp"
#include "review/scoring/review_state.hpp"

namespace velkor::review {

// Shows the listing, a page of blocks at a time, until R (restart) or Esc
// (end without handing over); returns that key.
std::string ShowPlainListing(Pc& pc, ReviewState& state);

}  // namespace velkor::review
