#pragma once
// The hosted PC's sense of time. Drawing is charged in microseconds of a PC
// of the period; with pacing on, the machine waits on the home's clock so
// that real time keeps up with it and a person sees each frame. The same
// virtual time stamps the speaker's recording, so a recording is the same
// with pacing on or off.
#include <cstdint>

#include "platform/host/machine/home.h"

namespace host {

class PaceClock {
 public:
  explicit PaceClock(bool paced) : paced_(paced) { resynchronise(); }

  bool paced() const { return paced_; }
  void set_paced(bool paced) { paced_ = paced; }
  // The real time that a paced clock keeps up with. Without one, a paced
  // clock still asks for frames but never waits (tests, benchmarks).
  void set_wait_clock(WaitClock* real_time) {
    real_time_ = real_time;
    resynchronise();
  }
  uint64_t now_us() const { return virtual_us_; }

  // Charges `cost_us`; returns true when a paced display is due for a frame.
  bool charge(uint64_t cost_us);
  // Waits until real time has caught up with virtual time (pacing only).
  void wait_for_real_time();
  // Before a wait (a key, a command) and at the end: waits for all the
  // drawing charged, the part since the last frame too, which the
  // resynchronisation after the wait would otherwise drop.
  void catch_up();
  // After a wait (a key, a command), virtual and real time start together again.
  void resynchronise();

  // Paced, against a wait clock: the real time from each resynchronisation
  // to the catch-up that ends it, and the drawing charged meanwhile.
  uint64_t drawing_real_us() const { return drawing_real_us_; }
  uint64_t drawing_charged_us() const { return drawing_charged_us_; }

 private:
  static constexpr uint64_t frame_interval_us = 16000;

  bool paced_;
  WaitClock* real_time_ = nullptr;
  uint64_t virtual_us_ = 0;
  uint64_t virtual_anchor_us_ = 0;
  uint64_t last_frame_us_ = 0;
  uint64_t real_anchor_us_ = 0;
  bool caught_up_ = false;  // since the last resynchronisation
  uint64_t drawing_real_us_ = 0;
  uint64_t drawing_charged_us_ = 0;
};

}  // namespace host
