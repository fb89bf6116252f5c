// The processor to ourselves, as far as the host lets us: the calling
// thread's memory locked, the thread kept on the processor it runs on, and
// real-time scheduling above every ordinary program. Each part is tried on
// its own; what the host refuses is left out and named in Report().
#pragma once

#include <string>

namespace velkor {

class CriticalSection {
 public:
  // Takes what it can for the calling thread; again while held does nothing.
  void Begin();
  // Gives everything back (scheduling, processors, memory); idempotent.
  void End();
  bool Held() const;
  // What the host refused at the last Begin, as one line for the screen
  // ("Critical section: no real-time scheduling, memory not locked."); empty
  // when everything was granted or Begin was never called.
  const std::string& Report() const { return report_; }

 private:
  std::string report_;
};

// Whether the critical section holds real-time scheduling just now (one
// look at memory; the busy loop asks it on every call).
bool RealTimeSchedulingHeld();

// Gives back what the critical section holds, from anywhere: a signal
// handler, an exit handler. Only system calls, no allocation.
void ReleaseCriticalSectionNow();

}  // namespace velkor
