#include "platform/critical_section.hpp"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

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
