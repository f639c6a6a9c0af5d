#pragma once
// The hosted PC's sense of time. Drawing is charged in microseconds of a PC
// of the period; with pacing on, the machine sleeps so that real time keeps
// up with it and a person sees each frame. The same virtual time stamps the
// speaker's recording, so a recording is the same with pacing on or off.
#include <chrono>
#include <cstdint>

namespace host {

class PaceClock {
 public:
  explicit PaceClock(bool paced) : paced_(paced) { resynchronise(); }

  bool paced() const { return paced_; }
  void set_paced(bool paced) { paced_ = paced; }
  // A paced clock that never sleeps still asks for frames (benchmarks).
  void set_sleeping(bool sleeping) { sleeping_ = sleeping; }
  uint64_t now_us() const { return virtual_us_; }

  // Charges `cost_us`; returns true when a paced display is due for a frame.
  bool charge(uint64_t cost_us);
  // Sleeps until real time has caught up with virtual time (pacing only).
  void wait_for_real_time();
  // After a wait (a key, a command), virtual and real time start together again.
  void resynchronise();

 private:
  static constexpr uint64_t frame_interval_us = 16000;

  bool paced_;
  bool sleeping_ = true;
  uint64_t virtual_us_ = 0;
  uint64_t virtual_anchor_us_ = 0;
  uint64_t last_frame_us_ = 0;
  std::chrono::steady_clock::time_point real_anchor_;
};

}  // namespace host
