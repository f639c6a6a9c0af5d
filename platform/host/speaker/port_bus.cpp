/*
 * Models the ports as a small state machine: writes set timer 2's mode, divisor and gate bits, and
 * reads derive their values from that state and the clock. Each completed divisor and each gate
 * write ends in note_speaker_change(), which tells the speaker sink only of real changes.
 */
#include "platform/host/speaker/port_bus.h"

#include "platform/speaker.h"

namespace host {

namespace {

constexpr uint8_t gate_bit = 0x01;
constexpr uint8_t speaker_data_bit = 0x02;
constexpr uint8_t refresh_bit = 0x10;
constexpr uint8_t timer2_output_bit = 0x20;

}  // namespace

bool PortBus::sounding() const {
  // The timer chip ignores the top mode bit here, so 7 is mode 3 again.
  const bool square_wave = timer2_mode_ == 3 || timer2_mode_ == 7;
  return (gate_register_ & gate_bit) && (gate_register_ & speaker_data_bit) && square_wave &&
         divisor_loaded_;
}

void PortBus::note_speaker_change() {
  const bool now_sounding = sounding();
  const double frequency_hz = static_cast<double>(timer_clock_hz) / timer2_divisor();
  // While silent, a new divisor is not reported; while sounding, only a new pitch is. A change to
  // silence is sent as frequency 0.
  if (was_sounding_ == now_sounding && (!now_sounding || frequency_hz_ == frequency_hz)) return;
  was_sounding_ = now_sounding;
  frequency_hz_ = frequency_hz;
  if (speaker_) speaker_->change(clock_.now_us(), now_sounding ? frequency_hz : 0);
}

uint8_t PortBus::read(uint16_t port) {
  uint8_t value = 0xFF;
  if (port == speaker_gate_port) {
    // Bit 4 toggles with memory refresh; bit 5 follows timer 2's output,
    // which stays high while its gate is off.
    refresh_toggle_ = !refresh_toggle_;
    bool output_high = true;
    if ((gate_register_ & gate_bit) && divisor_loaded_) {
      // The + 1 keeps the period above zero, as the modulo below needs.
      const uint64_t period_us = uint64_t{timer2_divisor()} * 1000000 / timer_clock_hz + 1;
      output_high = clock_.now_us() % period_us < period_us / 2;
    }
    value = static_cast<uint8_t>((gate_register_ & 0x0F) | (refresh_toggle_ ? refresh_bit : 0) |
                                 (output_high ? timer2_output_bit : 0));
  } else if (port == timer2_data_port) {
    value = static_cast<uint8_t>(read_high_byte_ ? divisor_ >> 8 : divisor_ & 0xFF);
    // Only low-then-high access alternates; otherwise the flag stays as the mode write set it.
    if (timer2_access_ == 3) read_high_byte_ = !read_high_byte_;
  }
  return value;
}

void PortBus::write(uint16_t port, uint8_t value) {
  if (port == timer_mode_port) {
    // For example B6h is channel 2, access 3, mode 3. Data bytes A9h and 04h then give the divisor
    // 04A9h, 1193.
    const uint8_t channel = value >> 6;
    const uint8_t access = (value >> 4) & 3;
    if (channel != 2 || access == 0) return;  // other channels; latch commands
    timer2_access_ = access;
    timer2_mode_ = (value >> 1) & 7;
    expect_high_byte_ = access == 2;
    read_high_byte_ = access == 2;
  } else if (port == timer2_data_port) {
    // In low-then-high mode the counter takes its new value with the high byte.
    if (timer2_access_ == 3 && !expect_high_byte_) {
      pending_low_byte_ = value;
      expect_high_byte_ = true;
      return;
    }
    // The one-byte accesses replace their half of the divisor and keep the other half.
    if (timer2_access_ == 3)
      divisor_ = static_cast<uint16_t>(pending_low_byte_ | (value << 8));
    else if (timer2_access_ == 2)
      divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
    else
      divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
    expect_high_byte_ = timer2_access_ == 2;
    divisor_loaded_ = true;
    note_speaker_change();
  } else if (port == speaker_gate_port) {
    gate_register_ = value & 0x0F;
    note_speaker_change();
  }
}

}  // namespace host
