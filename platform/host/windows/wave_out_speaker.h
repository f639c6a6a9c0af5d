#pragma once
// The PC speaker on the sound device (waveOut): the changes, as they come,
// placed among its samples (speaker_schedule.h) by a thread of its own.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/machine/home.h"
#include "platform/host/windows/speaker_schedule.h"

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

  HWAVEOUT device_;
  HANDLE done_;  // signalled by the device as it finishes a buffer
  std::vector<std::vector<int16_t>> buffers_;
  std::vector<WAVEHDR> headers_;
  std::mutex lock_;
  std::deque<Change> changes_;
  bool stopping_ = false;
  SpeakerSchedule schedule_;  // the playing thread's own
  std::thread player_;
};

}  // namespace host
