/*
 * Reads and sleeps on the same monotonic clock in microseconds, so a due time computed from
 * now_us() still holds when the wall clock is changed.
 */
#include "platform/host/terminal/steady_wait_clock.h"

#include <chrono>
#include <thread>

namespace host {

namespace {

class SteadyWaitClock : public WaitClock {
 public:
  uint64_t now_us() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // A due time already past returns without sleeping.
  void sleep_until_us(uint64_t due_us) override {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::microseconds(due_us)));
  }
};

}  // namespace

WaitClock& steady_wait_clock() {
  static SteadyWaitClock clock;
  return clock;
}

}  // namespace host
