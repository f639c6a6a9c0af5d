#include "platform/host/machine/pace_clock.h"

#include <thread>

namespace host {

bool PaceClock::charge(uint64_t cost_us) {
  virtual_us_ += cost_us;
  if (!paced_ || virtual_us_ - last_frame_us_ < frame_interval_us) return false;
  last_frame_us_ = virtual_us_;
  return true;
}

void PaceClock::wait_for_real_time() {
  if (!paced_ || !sleeping_) return;
  const auto due = real_anchor_ + std::chrono::microseconds(virtual_us_ - virtual_anchor_us_);
  std::this_thread::sleep_until(due);
}

void PaceClock::resynchronise() {
  virtual_anchor_us_ = virtual_us_;
  last_frame_us_ = virtual_us_;
  real_anchor_ = std::chrono::steady_clock::now();
}

}  // namespace host
