#include "platform/critical_section.hpp"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc_base.hpp"

namespace velkor {
namespace {

// The address sanitizer answers mlockall itself and locks nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryLocks = false;
#else
constexpr bool kMemoryLocks = true;
#endif

struct Scheduling {
  int policy = -1;
  int priority = -1;
  cpu_set_t processors{};
  bool operator==(const Scheduling& other) const {
    return policy == other.policy && priority == other.priority &&
           CPU_EQUAL(&processors, &other.processors);
  }
};

Scheduling Now() {
  Scheduling s;
  s.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  sched_param param{};
  sched_getparam(0, &param);
  s.priority = param.sched_priority;
  CPU_ZERO(&s.processors);
  sched_getaffinity(0, sizeof s.processors, &s.processors);
  return s;
}

long LockedKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Whatever the host granted is given back in full, by End and by the
// signal handlers' release alike; what it refused is named.
TEST(CriticalSection, GivesBackExactlyWhatItTook) {
  const std::pair<const char*, std::function<void(CriticalSection&)>> ways_out[] = {
      {"End", [](CriticalSection& s) { s.End(); }},
      {"release from a handler", [](CriticalSection&) { ReleaseCriticalSectionNow(); }},
  };
  for (const auto& [name, leave] : ways_out) {
    SCOPED_TRACE(name);
    const Scheduling before = Now();
    CriticalSection section;
    section.Begin();
    ASSERT_TRUE(section.Held());
    const Scheduling during = Now();
    const std::string& report = section.Report();
    if (report.find("no real-time scheduling") == std::string::npos) {
      EXPECT_EQ(during.policy, SCHED_FIFO);
      // A thread started now is an ordinary one again.
      int child_policy = -1;
      std::thread([&] { child_policy = sched_getscheduler(0); }).join();
      EXPECT_EQ(child_policy, SCHED_OTHER);
    }
    if (report.find("not kept on one processor") == std::string::npos) {
      EXPECT_EQ(CPU_COUNT(&during.processors), 1);
    }
    if (kMemoryLocks && report.find("memory not locked") == std::string::npos) {
      EXPECT_GT(LockedKb(), 0);
    }

    section.Begin();  // held already: nothing changes
    EXPECT_TRUE(Now() == during);

    leave(section);
    EXPECT_FALSE(section.Held());
    EXPECT_TRUE(Now() == before);
    EXPECT_EQ(LockedKb(), 0);
    section.End();  // again: harmless
    EXPECT_TRUE(Now() == before);
  }
}

// Without the privileges the section goes on with what is left and says
// what it could not have.
TEST(CriticalSection, NamesWhatAnUnprivilegedProgramIsRefused) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &header, data);
    data[0].effective &= ~((1u << CAP_SYS_NICE) | (1u << CAP_IPC_LOCK));
    if (syscall(SYS_capset, &header, data) != 0) _exit(10);
    rlimit none{0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    setrlimit(RLIMIT_MEMLOCK, &none);
    const Scheduling before = Now();
    CriticalSection section;
    section.Begin();
    const std::string expected = kMemoryLocks
                                     ? "Critical section: memory not locked, no real-time scheduling."
                                     : "Critical section: no real-time scheduling.";
    if (section.Report() != expected) _exit(11);
    if (Now().policy != before.policy) _exit(12);
    section.End();
    _exit(Now() == before ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 capset, 11 report, 12 policy, 13 not given back";
}

// Another program's real-time thread confined to a processor keeps ours
// off it (pinned there at real-time priority, ours could starve for good,
// keys and signals with it); with every processor so held it goes without
// real-time priority and says so.
TEST(CriticalSection, KeepsOffAProcessorAnotherProgramsRealTimeThreadHolds) {
  cpu_set_t ours;
  ASSERT_EQ(sched_getaffinity(0, sizeof ours, &ours), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
    if (CPU_ISSET(c, &ours)) cpus.push_back(c);
  if (cpus.size() < 2) GTEST_SKIP() << "needs two processors";
  const int held = cpus[0], free_cpu = cpus[1];
  auto only_held = [held] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(held, &one);
    return one;
  };
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // The other program: a real-time thread confined to `held`, asleep
  // until told to end (it never spins: the test machine stays usable).
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::close(go[1]);
    const cpu_set_t one = only_held();
    sched_param fifo{};
    fifo.sched_priority = 20;
    if (sched_setaffinity(0, sizeof one, &one) != 0 || sched_setscheduler(0, SCHED_FIFO, &fifo) != 0)
      _exit(1);
    char byte;
    (void)!read(go[0], &byte, 1);
    _exit(0);
  }
  ::close(go[0]);
  // Until it has its priority, or it could not get one.
  for (int k = 0; k < 200 && sched_getscheduler(other) != SCHED_FIFO; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (sched_getscheduler(other) != SCHED_FIFO) {
    ::close(go[1]);
    waitpid(other, nullptr, 0);
    GTEST_SKIP() << "no real-time scheduling here";
  }
  struct Case {
    const char* name;
    std::vector<int> allowed;
    int pinned_to;  // -1: no processor and no real-time priority
  };
  const Case cases[] = {
      {"started on the held one, moved to the free one", {held, free_cpu}, free_cpu},
      {"only the held one: no real-time priority", {held}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      cpu_set_t set = only_held();
      sched_setaffinity(0, sizeof set, &set);  // running on the held one now
      sched_yield();
      for (int cpu : c.allowed) CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
      CriticalSection section;
      section.Begin();
      const Scheduling during = Now();
      if (c.pinned_to < 0) {
        if (during.policy == SCHED_FIFO) _exit(2);
        if (section.Report().find("no real-time scheduling") == std::string::npos) _exit(3);
      } else if (during.policy == SCHED_FIFO) {
        if (CPU_COUNT(&during.processors) != 1 || !CPU_ISSET(c.pinned_to, &during.processors)) _exit(4);
      } else if (section.Report().find("every processor has another program") == std::string::npos) {
        // The free one may be held too, by a real-time thread of another
        // program on this shared machine: then no real-time priority.
        _exit(5);
      }
      section.End();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 real-time beside it, 3 not said, 4 wrong processor, 5 not real-time";
  }
  ::close(go[1]);
  waitpid(other, nullptr, 0);
}

// On the virtual clock nothing real is timed and many runs share the
// processors: the section is a flag only.
TEST(CriticalSection, VirtualClockHostTakesNothing) {
  const Scheduling before = Now();
  PosixHost host(false);
  host.BeginCriticalSection();
  EXPECT_TRUE(host.InCriticalSection());
  EXPECT_TRUE(Now() == before);
  EXPECT_EQ(LockedKb(), 0);
  EXPECT_EQ(host.CriticalSectionReport(), "");
  host.EndCriticalSection();
  EXPECT_FALSE(host.InCriticalSection());
}

}  // namespace
}  // namespace velkor
