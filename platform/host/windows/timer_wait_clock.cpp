/*
 * Reads real time from the performance counter in microseconds and sleeps until a given moment of
 * that same clock. A wait goes through a waitable timer, or through Sleep when the timer is
 * missing or cannot be set.
 */
#include "platform/host/windows/timer_wait_clock.h"

#include <windows.h>

namespace host {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

class TimerWaitClock : public WaitClock {
 public:
  TimerWaitClock() {
    QueryPerformanceFrequency(&frequency_);
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    // Before Windows 10 1803 (and under some emulations) only the plain kind.
    if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }

  uint64_t now_us() override {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
    const uint64_t per_second = static_cast<uint64_t>(frequency_.QuadPart);
    // Whole seconds are split off so that the multiplication does not overflow after long uptimes.
    // At 10000000 ticks a second, 25000005 ticks give 2000000 + 500000 us.
    return ticks / per_second * 1000000 + ticks % per_second * 1000000 / per_second;
  }

  void sleep_until_us(uint64_t due_us) override {
    const uint64_t now = now_us();
    if (due_us <= now) return;
    // Relative due times are negative, in units of 100 ns.
    LARGE_INTEGER due;
    // A wait of 16000 us becomes -160000.
    due.QuadPart = -static_cast<LONGLONG>((due_us - now) * 10);
    if (timer_ != nullptr && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer_, INFINITE);
      return;
    }
    // Rounded up so as not to ask for less than the wait: 1500 us becomes 2 ms.
    Sleep(static_cast<DWORD>((due_us - now + 999) / 1000));
  }

 private:
  LARGE_INTEGER frequency_{};
  HANDLE timer_ = nullptr;
};

}  // namespace

// The clock is built on the first call, and later calls share its one timer.
WaitClock& timer_wait_clock() {
  static TimerWaitClock clock;
  return clock;
}

}  // namespace host
