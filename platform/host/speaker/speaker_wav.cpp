// The speaker's recording as a WAV file: a square wave at the timer's
// frequency while the speaker sounds, silence otherwise.
#include <cmath>
#include <cstdio>

#include "platform/host/speaker/speaker_recording.h"

namespace host {

namespace {

constexpr uint32_t sample_rate_hz = 22050;
constexpr int16_t amplitude = 6000;
constexpr uint64_t tail_us = 200000;

void put16(std::FILE* f, uint16_t v) {
  std::fputc(v & 0xFF, f);
  std::fputc(v >> 8, f);
}

void put32(std::FILE* f, uint32_t v) {
  put16(f, static_cast<uint16_t>(v & 0xFFFF));
  put16(f, static_cast<uint16_t>(v >> 16));
}

}  // namespace

bool write_speaker_wav(std::FILE* f, const std::vector<SpeakerEvent>& events, uint64_t end_us) {
  if (!events.empty() && events.back().time_us > end_us) end_us = events.back().time_us;
  const uint64_t samples = (end_us + tail_us) * sample_rate_hz / 1000000;
  const uint32_t data_bytes = static_cast<uint32_t>(samples * 2);

  std::fputs("RIFF", f);
  put32(f, 36 + data_bytes);
  std::fputs("WAVEfmt ", f);
  put32(f, 16);
  put16(f, 1);  // PCM
  put16(f, 1);  // mono
  put32(f, sample_rate_hz);
  put32(f, sample_rate_hz * 2);
  put16(f, 2);
  put16(f, 16);
  std::fputs("data", f);
  put32(f, data_bytes);

  size_t next = 0;
  const SpeakerEvent* current = nullptr;
  double phase = 0;
  for (uint64_t i = 0; i < samples; ++i) {
    const uint64_t t_us = i * 1000000 / sample_rate_hz;
    while (next < events.size() && events[next].time_us <= t_us) current = &events[next++];
    int16_t sample = 0;
    if (current != nullptr && current->sounding) {
      phase += current->frequency_hz / sample_rate_hz;
      phase -= std::floor(phase);
      sample = phase < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
    }
    put16(f, static_cast<uint16_t>(sample));
  }
  return std::ferror(f) == 0;
}

}  // namespace host
