// The tick count on Linux: CLOCK_MONOTONIC in milliseconds, cut to 32 bits like GetTickCount.
#include <time.h>

#include <cerrno>
#include <chrono>

#include "platform/core/service_slot.h"
#include "platform/kernel32/clock.h"

namespace platform {
namespace {

class MonotonicClock final : public Clock {
 public:
  // Seconds and nanoseconds are joined in 64 bits first; the DWORD cast keeps only the low 32
  // bits, so the count wraps to 0 every 2^32 ms, about 49.7 days.
  DWORD TickCount() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000ull +
                    static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
    return static_cast<DWORD>(ms);
  }

  void Sleep(DWORD milliseconds) override {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left back into left, so after a signal the sleep resumes for
    // the rest instead of starting again.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  bool SleepUntilWoken(DWORD milliseconds, WakeSignal& wake) override {
    return wake.WaitFor(std::chrono::milliseconds(milliseconds), [] { return false; });
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(Clock, Clock, MonotonicClock)

}  // namespace platform
