#pragma once
// The hosted PC's I/O ports: channel 2 of the interval timer (42h, 43h) and
// the speaker gate (61h), modelled closely enough that the speaker's pitch and
// on/off times go to the home's speaker sink. Other ports read FFh.
#include <cstdint>

#include "platform/host/machine/home.h"
#include "platform/host/machine/pace_clock.h"

namespace host {

class PortBus {
 public:
  explicit PortBus(const PaceClock& clock) : clock_(clock) {}

  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);

  // Where each change of what the speaker plays goes; nullptr: nowhere.
  void set_speaker(SpeakerSink* speaker) { speaker_ = speaker; }
  // Port 61h bits 0 (timer 2 gate) to 3, as last written.
  uint8_t gate_register() const { return gate_register_; }
  uint32_t timer2_divisor() const { return divisor_ == 0 ? 65536u : divisor_; }
  bool sounding() const;

 private:
  void note_speaker_change();

  const PaceClock& clock_;
  SpeakerSink* speaker_ = nullptr;
  bool was_sounding_ = false;  // as last told to the speaker
  double frequency_hz_ = 0;

  uint8_t gate_register_ = 0;
  bool refresh_toggle_ = false;
  uint8_t timer2_mode_ = 3;
  uint8_t timer2_access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
  bool expect_high_byte_ = false;
  uint8_t pending_low_byte_ = 0;
  bool read_high_byte_ = false;
  uint16_t divisor_ = 0;
  bool divisor_loaded_ = false;
};

}  // namespace host
