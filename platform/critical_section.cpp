#include "platform/critical_section.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <vector>

namespace velkor {
namespace {

// Above every ordinary program, below the kernel's interrupt threads (50),
// which must still get to run on our processor.
constexpr int kPriority = 10;
constexpr int kCapIpcLock = 14;

// What Begin took, in plain statics so that a signal handler can give it
// back.
struct Taken {
  volatile sig_atomic_t held = 0;
  pid_t tid = 0;
  bool locked = false, pinned = false, realtime = false, short_slice = false;
  int policy = SCHED_OTHER;
  sched_param param{};
  cpu_set_t processors{};
};
Taken g_taken;
std::atomic<bool> g_realtime{false};

bool HasCapability(int capability) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    const uint64_t bits = std::stoull(line.substr(7), nullptr, 16);
    return (bits >> capability) & 1;
  }
  return false;
}

// Locks our pages as they are touched: those we have and, where the limit
// allows it, those to come (locking future pages under a finite limit
// would make a later allocation fail instead). Pages are not filled in
// ahead: a display driver's large mappings would make every frame slow.
bool LockMemory() {
  rlimit limit{};
  getrlimit(RLIMIT_MEMLOCK, &limit);
  const bool unbounded = limit.rlim_cur == RLIM_INFINITY || HasCapability(kCapIpcLock);
  const int flags = unbounded ? MCL_CURRENT | MCL_FUTURE : MCL_CURRENT;
  return mlockall(flags | MCL_ONFAULT) == 0;
}

// Keeps the thread on the processor it runs on now; false when it could not.
bool PinToProcessor(Taken& taken) {
  const int cpu = sched_getcpu();
  if (cpu < 0 || sched_getaffinity(taken.tid, sizeof taken.processors, &taken.processors) != 0)
    return false;
  if (CPU_COUNT(&taken.processors) == 1) return true;  // it has only the one already
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(taken.tid, sizeof one, &one) != 0) return false;
  taken.pinned = true;
  return true;
}

// Real-time scheduling at our priority, or at the highest one the limit
// grants an unprivileged program. Threads and programs started from here
// get ordinary scheduling (reset on fork).
bool RaiseScheduling(Taken& taken) {
  taken.policy = sched_getscheduler(taken.tid);
  if (taken.policy < 0 || sched_getparam(taken.tid, &taken.param) != 0) return false;
  sched_param raised{};
  raised.sched_priority = kPriority;
  if (sched_setscheduler(taken.tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &raised) != 0) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return false;
    raised.sched_priority = static_cast<int>(std::min<rlim_t>(kPriority, limit.rlim_cur));
    if (sched_setscheduler(taken.tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &raised) != 0)
      return false;
  }
  taken.realtime = true;
  g_realtime.store(true, std::memory_order_relaxed);
  return true;
}

// The kernel's own form of the scheduling attributes (sched_setattr).
struct SchedAttr {
  uint32_t size = sizeof(SchedAttr);
  uint32_t policy = SCHED_OTHER;
  uint64_t flags = 0;
  int32_t nice = 0;
  uint32_t priority = 0;
  uint64_t runtime_ns = 0, deadline_ns = 0, period_ns = 0;
};

// Without real-time scheduling, the shortest time slice ordinary scheduling
// grants any program: the clock step sleeps most of each step, and a
// program with a short slice that wakes is let onto a processor shared
// with busy programs at once, not after their turn of some milliseconds.
// Hosts whose scheduler has no such slices refuse it; nothing else changes.
bool ShortenSlice(Taken& taken, uint64_t slice_ns) {
  SchedAttr attr;
  attr.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(taken.tid));
  attr.runtime_ns = slice_ns;
  return syscall(SYS_sched_setattr, taken.tid, &attr, 0) == 0;
}

}  // namespace

void CriticalSection::Begin() {
  if (g_taken.held) return;
  Taken& taken = g_taken;
  taken.locked = taken.pinned = taken.realtime = taken.short_slice = false;
  taken.tid = static_cast<pid_t>(syscall(SYS_gettid));
  std::vector<std::string> refused;
  taken.locked = LockMemory();
  if (!taken.locked) refused.push_back("memory not locked");
  if (!PinToProcessor(taken)) refused.push_back("not kept on one processor");
  if (!RaiseScheduling(taken)) {
    refused.push_back("no real-time scheduling");
    taken.short_slice = ShortenSlice(taken, 100'000);
  }
  taken.held = 1;
  report_.clear();
  for (const std::string& part : refused)
    report_ += (report_.empty() ? "Critical section: " : ", ") + part;
  if (!report_.empty()) report_ += ".";
}

void CriticalSection::End() { ReleaseCriticalSectionNow(); }

bool CriticalSection::Held() const { return g_taken.held; }

bool RealTimeSchedulingHeld() { return g_realtime.load(std::memory_order_relaxed); }

void ReleaseCriticalSectionNow() {
  Taken& taken = g_taken;
  if (!taken.held) return;
  taken.held = 0;
  g_realtime.store(false, std::memory_order_relaxed);
  if (taken.realtime) sched_setscheduler(taken.tid, taken.policy, &taken.param);
  if (taken.short_slice) ShortenSlice(taken, 0);  // 0: the scheduler's own slice again
  if (taken.pinned) sched_setaffinity(taken.tid, sizeof taken.processors, &taken.processors);
  if (taken.locked) munlockall();
  taken.locked = taken.pinned = taken.realtime = taken.short_slice = false;
}

}  // namespace velkor
