#pragma once
// The speaker's changes placed among the samples of a sound device and
// played as a square wave. The machine's time runs with real time when it
// draws at the pace of a PC; where it runs ahead (full speed) or stood still
// (a key wait), a change is played at once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace host {

class SpeakerSchedule {
 public:
  static constexpr uint32_t sample_rate_hz = 22050;
  static constexpr int16_t amplitude = 6000;
  // How far a change may fall from where the machine's time puts it, behind
  // or ahead of the next sample, before it is played at once.
  static constexpr uint64_t late_samples = sample_rate_hz / 10;
  static constexpr uint64_t early_samples = sample_rate_hz / 2;

  // From `time_us` of the machine's time on, a square wave of
  // `frequency_hz`; silence when 0. Changes come in the machine's order.
  void add(uint64_t time_us, double frequency_hz);
  // The next `count` samples.
  void render(int16_t* samples, size_t count);
  // Samples rendered so far.
  uint64_t rendered() const { return rendered_; }

 private:
  std::deque<std::pair<uint64_t, double>> changes_;  // at sample, frequency
  uint64_t rendered_ = 0;
  bool anchored_ = false;
  uint64_t anchor_us_ = 0, anchor_sample_ = 0;  // where the machine's time meets the samples
  double frequency_hz_ = 0;
  double phase_ = 0;
};

}  // namespace host
