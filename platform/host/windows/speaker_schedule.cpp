/*
 * Turns timed frequency changes into samples: add() converts a time to a sample position through
 * an anchor and queues it, and render() takes queued changes as it reaches them. Both share the
 * queue without a lock, so one thread must make both calls.
 */
#include "platform/host/windows/speaker_schedule.h"

#include <cmath>

namespace host {

void SpeakerSchedule::add(uint64_t time_us, double frequency_hz) {
  const uint64_t next = changes_.empty() ? rendered_ : changes_.back().first;
  const bool fits = anchored_ && time_us >= anchor_us_;
  uint64_t sample = fits ? anchor_sample_ + (time_us - anchor_us_) * sample_rate_hz / 1000000 : 0;
  // With the anchor at sample 0, a change 10000 us later lands on sample 220. Outside the window
  // the anchor moves to this change, and later ones are measured from it.
  if (!fits || sample + late_samples < rendered_ || sample > rendered_ + early_samples) {
    anchored_ = true;
    anchor_us_ = time_us;
    anchor_sample_ = sample = next;
  }
  // Keeps the queue in ascending order, which render() relies on when it looks only at the front.
  changes_.emplace_back(sample < next ? next : sample, frequency_hz);
}

void SpeakerSchedule::render(int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i, ++rendered_) {
    while (!changes_.empty() && changes_.front().first <= rendered_) {
      frequency_hz_ = changes_.front().second;
      changes_.pop_front();
    }
    int16_t sample = 0;
    if (frequency_hz_ > 0) {
      // The phase is a fraction of a cycle and carries over between calls, so the wave does not
      // jump at a buffer's edge.
      phase_ += frequency_hz_ / sample_rate_hz;
      phase_ -= std::floor(phase_);
      sample = phase_ < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
    }
    samples[i] = sample;
  }
}

}  // namespace host
