// The frame of every program's main: runs its main line and turns each way
// a run can end into the exit status (0 normal end, 1 fatal error, 3 key
// script used up), always through Pc::Exit so that the host is given back.
#pragma once

#include <functional>

#include "common/errors.hpp"
#include "platform/pc.hpp"

namespace velkor {

// `body` returns the exit status of a normal end. `report` shows a fatal
// error to the user (on the screen); the message also goes to standard error.
// `cleanup` runs before every exit (closing files the program holds open).
[[noreturn]] void RunProgram(Pc& pc, const std::function<int()>& body,
                             const std::function<void(const FatalError&)>& report,
                             const std::function<void()>& cleanup = {});

}  // namespace velkor
