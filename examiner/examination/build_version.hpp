// The commit the programs were built from, found when they are built:
// "<40 hex digits>", with "-dirty" when the worktree had changes; a
// -DVELKOR_VERSION=... setting wins; "unknown" without git or outside a
// clone (a source archive).
#pragma once

#include <string_view>

namespace velkor {

std::string_view BuildVersion();

}  // namespace velkor
