// The speaker's recording as a WAV file: a square wave at the timer's
// frequency while the speaker sounds, silence otherwise.
#include <cmath>
#include <string>

#include "platform/host/speaker/speaker_recording.h"

namespace host {

namespace {

constexpr uint32_t sample_rate_hz = 22050;
constexpr int16_t amplitude = 6000;
constexpr uint64_t tail_us = 200000;

// Bytes for the sink, passed on in pieces of a bounded size.
class WavBytes {
 public:
  explicit WavBytes(ByteSink& out) : out_(out) {}
  // Sends the last, partly filled piece, so the sink has the whole file only once this object is
  // gone.
  ~WavBytes() { flush(); }
  WavBytes(const WavBytes&) = delete;
  WavBytes& operator=(const WavBytes&) = delete;

  void text(std::string_view text) {
    for (char c : text) byte(static_cast<uint8_t>(c));
  }
  void put16(uint16_t v) {
    byte(v & 0xFF);
    byte(v >> 8);
  }
  void put32(uint32_t v) {
    put16(static_cast<uint16_t>(v & 0xFFFF));
    put16(static_cast<uint16_t>(v >> 16));
  }

 private:
  static constexpr size_t piece_bytes = 65536;
  void byte(uint8_t value) {
    bytes_ += static_cast<char>(value);
    if (bytes_.size() == piece_bytes) flush();
  }
  void flush() {
    if (!bytes_.empty()) out_.write(bytes_);
    bytes_.clear();
  }

  ByteSink& out_;
  std::string bytes_;
};

}  // namespace

void write_speaker_wav(ByteSink& out, const std::vector<SpeakerEvent>& events, uint64_t end_us) {
  // Events are taken to be in time order, so the last one is the latest; the recording never ends
  // before it.
  if (!events.empty() && events.back().time_us > end_us) end_us = events.back().time_us;
  // The length is fixed first because the header carries it and the sink is only ever appended to.
  // An end at 1000000 us gives 1200000 * 22050 / 1000000 = 26460 samples, 52920 data bytes.
  const uint64_t samples = (end_us + tail_us) * sample_rate_hz / 1000000;
  const uint32_t data_bytes = static_cast<uint32_t>(samples * 2);

  WavBytes wav(out);
  wav.text("RIFF");
  // What follows this field before the samples: 4 bytes of "WAVE", 24 of format chunk and 8 of
  // data chunk header.
  wav.put32(36 + data_bytes);
  wav.text("WAVEfmt ");
  wav.put32(16);
  wav.put16(1);  // PCM
  wav.put16(1);  // mono
  wav.put32(sample_rate_hz);
  wav.put32(sample_rate_hz * 2);
  wav.put16(2);
  wav.put16(16);
  wav.text("data");
  wav.put32(data_bytes);

  size_t next = 0;
  const SpeakerEvent* current = nullptr;
  double phase = 0;
  for (uint64_t i = 0; i < samples; ++i) {
    // Worked out from the index each time, so rounding does not add up. Of several events due by
    // one sample, the last wins.
    const uint64_t t_us = i * 1000000 / sample_rate_hz;
    while (next < events.size() && events[next].time_us <= t_us) current = &events[next++];
    int16_t sample = 0;
    if (current != nullptr && current->sounding) {
      // The phase is a fraction of a cycle and carries over between events, so a new pitch goes on
      // from where the wave was. At 441 Hz each sample adds 0.02, 50 samples a cycle.
      phase += current->frequency_hz / sample_rate_hz;
      phase -= std::floor(phase);
      sample = phase < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
    }
    wav.put16(static_cast<uint16_t>(sample));
  }
}

}  // namespace host
