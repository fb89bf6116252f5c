#include "platform/critical_section.hpp"

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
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

// "0-3,6" as /proc writes processor lists.
void AddProcessorList(const std::string& list, cpu_set_t& set) {
  std::istringstream parts(list);
  for (std::string part; std::getline(parts, part, ',');) {
    int first = -1, last = -1;
    if (std::sscanf(part.c_str(), "%d-%d", &first, &last) == 1) last = first;
    for (int cpu = first; cpu >= 0 && cpu <= last && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
  }
}

// The processors where a real-time thread of another program may run when
// it wants to: all it is confined to, or the one it runs on now when it may
// run anywhere. Kernel threads (one per processor) are not counted. Our
// thread pinned under one of these at real-time priority could be starved
// for good, and with it every way of ending the program.
cpu_set_t ProcessorsOfOtherRealTimeThreads(int processors_online) {
  constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD
  cpu_set_t held;
  CPU_ZERO(&held);
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return held;
  while (dirent* p = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(p->d_name));
    if (pid <= 0 || pid == self) continue;
    const std::string tasks = std::string("/proc/") + p->d_name + "/task";
    DIR* task_dir = opendir(tasks.c_str());
    if (!task_dir) continue;
    while (dirent* t = readdir(task_dir)) {
      if (std::atoi(t->d_name) <= 0) continue;
      const std::string task = tasks + "/" + t->d_name;
      std::ifstream stat_file(task + "/stat");
      std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
      const size_t name_end = stat.rfind(')');
      if (name_end == std::string::npos) continue;
      // Fields from the third on: state, ppid, ... flags is the 9th,
      // processor the 39th, policy the 41st.
      std::istringstream fields(stat.substr(name_end + 2));
      std::vector<std::string> field(3, "");
      for (std::string f; fields >> f;) field.push_back(f);
      if (field.size() <= 41) continue;
      const unsigned long flags = std::strtoul(field[9].c_str(), nullptr, 10);
      const int policy = std::atoi(field[41].c_str());
      if ((flags & kKernelThread) || (policy != SCHED_FIFO && policy != SCHED_RR)) continue;
      cpu_set_t allowed;
      CPU_ZERO(&allowed);
      std::ifstream status(task + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("Cpus_allowed_list:", 0) == 0) AddProcessorList(line.substr(18), allowed);
      if (CPU_COUNT(&allowed) > 0 && CPU_COUNT(&allowed) < processors_online) {
        CPU_OR(&held, &held, &allowed);
      } else {
        const int cpu = std::atoi(field[39].c_str());
        if (cpu >= 0 && cpu < CPU_SETSIZE) CPU_SET(cpu, &held);
      }
    }
    closedir(task_dir);
  }
  closedir(proc);
  return held;
}

enum class Pinning { kPinned, kRefused, kAllHeld };

// Keeps the thread on one processor: the one it runs on now unless another
// program's real-time thread may need it, else a free one it may use.
Pinning PinToProcessor(Taken& taken) {
  const int cpu = sched_getcpu();
  if (cpu < 0 || sched_getaffinity(taken.tid, sizeof taken.processors, &taken.processors) != 0)
    return Pinning::kRefused;
  const cpu_set_t held = ProcessorsOfOtherRealTimeThreads(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  int chosen = -1;
  if (CPU_ISSET(cpu, &taken.processors) && !CPU_ISSET(cpu, &held)) chosen = cpu;
  for (int c = 0; chosen < 0 && c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &taken.processors) && !CPU_ISSET(c, &held)) chosen = c;
  if (chosen < 0) return Pinning::kAllHeld;
  if (CPU_COUNT(&taken.processors) == 1) return Pinning::kPinned;  // it has only the one already
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(chosen, &one);
  if (sched_setaffinity(taken.tid, sizeof one, &one) != 0) return Pinning::kRefused;
  taken.pinned = true;
  return Pinning::kPinned;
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
  const Pinning pinning = PinToProcessor(taken);
  if (pinning != Pinning::kPinned) refused.push_back("not kept on one processor");
  if (pinning == Pinning::kAllHeld) {
    // Real-time priority beside another program's real-time thread could
    // freeze both, and no key or signal would reach us.
    refused.push_back("no real-time scheduling (every processor has another program's real-time thread)");
    std::fprintf(stderr,
                 "%s: running without real-time priority: every processor it may use has a "
                 "real-time thread of another program\n",
                 program_invocation_short_name);
    taken.short_slice = ShortenSlice(taken, 100'000);
  } else if (!RaiseScheduling(taken)) {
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
