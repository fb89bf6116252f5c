#include "platform/program_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace velkor {

void RunProgram(Pc& pc, const std::function<int()>& body,
                const std::function<void(const FatalError&)>& report,
                const std::function<void()>& cleanup) {
  auto run_cleanup = [&] {
    if (!cleanup) return;
    try {
      cleanup();
    } catch (...) {
      // Cleanup after an error must not hide the error that got us here.
    }
  };
  auto fail = [&](const FatalError& error) {
    run_cleanup();
    try {
      if (report) report(error);
    } catch (const KeyScriptExhausted&) {
    } catch (...) {
    }
    pc.Exit(1, error.what());
  };
  try {
    int status = body();
    run_cleanup();
    pc.Exit(status);
  } catch (const FatalError& error) {
    fail(error);
  } catch (const KeyScriptExhausted&) {
    run_cleanup();
    pc.Exit(3);
  } catch (const std::bad_alloc&) {
    fail(FatalError("Out of memory"));
  } catch (const std::exception& error) {
    fail(FatalError(error.what()));
  }
  std::abort();  // not reached: every branch above exits
}

}  // namespace velkor
