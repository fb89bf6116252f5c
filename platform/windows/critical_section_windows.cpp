// The processor to ourselves on Windows: the process in the high priority
// class, the calling thread at time-critical priority, the timer at 1 ms,
// and the thread registered with the multimedia scheduling service where
// it runs. Windows has no real-time policy an ordinary account may take;
// these are what it grants one.
#include <windows.h>

#include <atomic>

#include "platform/critical_section.hpp"

namespace velkor {
namespace {

using AvSetFunction = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
using AvRevertFunction = BOOL(WINAPI*)(HANDLE);

struct Taken {
  std::atomic<bool> held{false};
  DWORD priority_class = NORMAL_PRIORITY_CLASS;
  HANDLE thread = nullptr;
  int thread_priority = THREAD_PRIORITY_NORMAL;
  bool raised_class = false, raised_thread = false, timer = false;
  HANDLE multimedia = nullptr;
  AvRevertFunction revert = nullptr;
};
Taken g_taken;
std::atomic<bool> g_raised{false};

}  // namespace

void CriticalSection::Begin() {
  if (g_taken.held.load()) return;
  report_.clear();
  std::string refused;
  auto refuse = [&](const char* what) { refused += refused.empty() ? what : std::string(", ") + what; };
  const HANDLE process = GetCurrentProcess();
  g_taken.priority_class = GetPriorityClass(process);
  g_taken.raised_class = SetPriorityClass(process, HIGH_PRIORITY_CLASS) != 0;
  if (!g_taken.raised_class) refuse("no high priority");
  g_taken.thread = GetCurrentThread();
  g_taken.thread_priority = GetThreadPriority(g_taken.thread);
  g_taken.raised_thread = SetThreadPriority(g_taken.thread, THREAD_PRIORITY_TIME_CRITICAL) != 0;
  if (!g_taken.raised_thread) refuse("no time-critical thread");
  g_taken.timer = timeBeginPeriod(1) == TIMERR_NOERROR;
  if (HMODULE avrt = LoadLibraryW(L"avrt.dll")) {
    auto set = reinterpret_cast<AvSetFunction>(reinterpret_cast<void*>(GetProcAddress(avrt, "AvSetMmThreadCharacteristicsW")));
    g_taken.revert = reinterpret_cast<AvRevertFunction>(
        reinterpret_cast<void*>(GetProcAddress(avrt, "AvRevertMmThreadCharacteristics")));
    DWORD task = 0;
    if (set) g_taken.multimedia = set(L"Pro Audio", &task);
  }
  g_raised.store(g_taken.raised_class && g_taken.raised_thread);
  g_taken.held.store(true);
  if (!refused.empty()) report_ = "Critical section: " + refused + ".";
}

void CriticalSection::End() { ReleaseCriticalSectionNow(); }

bool CriticalSection::Held() const { return g_taken.held.load(); }

bool RealTimeSchedulingHeld() { return g_raised.load(std::memory_order_relaxed); }

void ReleaseCriticalSectionNow() {
  if (!g_taken.held.exchange(false)) return;
  if (g_taken.multimedia && g_taken.revert) g_taken.revert(g_taken.multimedia);
  g_taken.multimedia = nullptr;
  if (g_taken.timer) timeEndPeriod(1);
  if (g_taken.raised_thread) SetThreadPriority(g_taken.thread, g_taken.thread_priority);
  if (g_taken.raised_class) SetPriorityClass(GetCurrentProcess(), g_taken.priority_class);
  g_raised.store(false);
}

}  // namespace velkor
