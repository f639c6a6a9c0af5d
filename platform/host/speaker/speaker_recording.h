#pragma once
// What the speaker played, kept as it came: for a WAV file, and for tests.
#include <cstdint>
#include <vector>

#include "platform/host/machine/home.h"

namespace host {

// A change of what the speaker plays.
struct SpeakerEvent {
  uint64_t time_us;
  bool sounding;
  double frequency_hz;  // of the timer's square wave; meaningful while sounding
  bool operator==(const SpeakerEvent&) const = default;
};

class SpeakerRecording : public SpeakerSink {
 public:
  void change(uint64_t time_us, double frequency_hz) override {
    events_.push_back({time_us, frequency_hz > 0, frequency_hz});
  }
  const std::vector<SpeakerEvent>& events() const { return events_; }

 private:
  std::vector<SpeakerEvent> events_;
};

// Writes what the speaker played as a 16-bit mono WAV file to `out`, in
// pieces, so that a long run's recording is never all in memory.
void write_speaker_wav(ByteSink& out, const std::vector<SpeakerEvent>& events, uint64_t end_us);

}  // namespace host
