/*
 * Keeps virtual time, which grows by what is charged, in step with a real clock: resynchronise()
 * anchors both at one moment, and each wait sleeps until as much real time has passed since then
 * as virtual time.
 */
#include "platform/host/machine/pace_clock.h"

namespace host {

bool PaceClock::charge(uint64_t cost_us) {
  virtual_us_ += cost_us;
  if (!paced_ || virtual_us_ - last_frame_us_ < frame_interval_us) return false;
  last_frame_us_ = virtual_us_;
  return true;
}

void PaceClock::wait_for_real_time() {
  if (!paced_ || real_time_ == nullptr) return;
  real_time_->sleep_until_us(real_anchor_us_ + (virtual_us_ - virtual_anchor_us_));
}

void PaceClock::catch_up() {
  // caught_up_ keeps a second call from adding the same stretch to both totals.
  if (!paced_ || real_time_ == nullptr || caught_up_) return;
  wait_for_real_time();
  caught_up_ = true;
  drawing_real_us_ += real_time_->now_us() - real_anchor_us_;
  drawing_charged_us_ += virtual_us_ - virtual_anchor_us_;
}

void PaceClock::resynchronise() {
  caught_up_ = false;
  virtual_anchor_us_ = virtual_us_;
  last_frame_us_ = virtual_us_;
  if (real_time_ != nullptr) real_anchor_us_ = real_time_->now_us();
}

}  // namespace host
