#pragma once
// The PC speaker on the sound device (waveOut): a square wave at the pitch
// of each change, played as the changes come. The machine's time runs with
// real time when it draws at the pace of a PC; where it runs ahead (full
// speed) or stood still (a key wait), a change is played at once.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/machine/home.h"

namespace host {

class WaveOutSpeaker : public SpeakerSink {
 public:
  // nullptr when there is no sound device: the speaker is silent.
  static std::unique_ptr<WaveOutSpeaker> open();
  ~WaveOutSpeaker() override;
  WaveOutSpeaker(const WaveOutSpeaker&) = delete;
  WaveOutSpeaker& operator=(const WaveOutSpeaker&) = delete;

  void change(uint64_t time_us, double frequency_hz) override;
  std::string finish(uint64_t end_us) override;

 private:
  struct Change {
    uint64_t time_us;
    double frequency_hz;
  };

  WaveOutSpeaker(HWAVEOUT device, HANDLE done);
  void play();
  // Fills `samples` from the next sample on.
  void render(int16_t* samples, size_t count);

  HWAVEOUT device_;
  HANDLE done_;  // signalled by the device as it finishes a buffer
  std::vector<std::vector<int16_t>> buffers_;
  std::vector<WAVEHDR> headers_;
  std::mutex lock_;
  std::deque<Change> changes_;
  bool stopping_ = false;
  // The playing thread's own: where the machine's time meets the samples.
  uint64_t rendered_ = 0;  // samples handed to the device
  bool anchored_ = false;
  uint64_t anchor_us_ = 0, anchor_sample_ = 0;
  double frequency_hz_ = 0;
  double phase_ = 0;
  std::thread player_;
};

}  // namespace host
