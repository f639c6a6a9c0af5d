// The timer channel 2 and speaker gate model, and the speaker's recording.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/speaker/port_bus.h"
#include "platform/host/speaker/speaker_recording.h"

namespace {

using host::PaceClock;
using host::PortBus;

// Timer channel 2 as a square wave of `divisor`, low byte then high byte.
void set_tone(PortBus& bus, uint16_t divisor) {
  // The control byte comes first because it sets how the two data bytes are taken. A divisor of
  // 2982 is 0BA6h, so A6h is sent and then 0Bh.
  bus.write(0x43, 0xB6);
  bus.write(0x42, static_cast<uint8_t>(divisor & 0xFF));
  bus.write(0x42, static_cast<uint8_t>(divisor >> 8));
}

TEST(PortBus, SpeakerFollowsTheTimerAndTheGate) {
  PaceClock clock(false);
  PortBus bus(clock);
  host::SpeakerRecording speaker;
  bus.set_speaker(&speaker);
  bus.write(0x43, 0xB6);  // channel 2, low then high byte, mode 3
  bus.write(0x42, 0xA6);
  EXPECT_FALSE(bus.sounding());
  bus.write(0x42, 0x0B);  // 2982: 400 Hz
  EXPECT_EQ(bus.timer2_divisor(), 2982u);
  // Kept so that the end of the test can restore the port as a program would, with both low bits
  // clear.
  const uint8_t before = bus.read(0x61);
  EXPECT_EQ(before & 0x03, 0);
  clock.charge(100);
  // Clears the two low bits and adds 3, which sets the timer gate and the speaker data together
  // and leaves the other bits as read.
  bus.write(0x61, static_cast<uint8_t>((bus.read(0x61) & 0xFC) + 3));
  EXPECT_TRUE(bus.sounding());
  clock.charge(5000);
  bus.write(0x42, 0xFA);  // 1274: 936 Hz
  bus.write(0x42, 0x04);
  clock.charge(2000);
  bus.write(0x61, before);
  EXPECT_FALSE(bus.sounding());
  EXPECT_EQ(bus.gate_register(), before & 0x0F);

  const auto& events = speaker.events();
  // Three events in all: on at 100, a new pitch at 5100 and off at 7100 microseconds. Setting the
  // divisor while the gate was shut gave none, and neither did the first half of the new divisor.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].time_us, 100u);
  EXPECT_TRUE(events[0].sounding);
  EXPECT_NEAR(events[0].frequency_hz, 1193180.0 / 2982, 1e-9);
  EXPECT_EQ(events[1].time_us, 5100u);
  EXPECT_NEAR(events[1].frequency_hz, 1193180.0 / 1274, 1e-9);
  EXPECT_EQ(events[2].time_us, 7100u);
  EXPECT_FALSE(events[2].sounding);
}

TEST(PortBus, GateAloneOrDataAloneIsSilent) {
  PaceClock clock(false);
  PortBus bus(clock);
  host::SpeakerRecording speaker;
  bus.set_speaker(&speaker);
  set_tone(bus, 0x1000);
  // Bit 0 alone, bit 1 alone and neither: a tone needs both, and without one no event may be
  // recorded.
  for (uint8_t gate : {0x01, 0x02, 0x00}) {
    bus.write(0x61, gate);
    EXPECT_FALSE(bus.sounding()) << int{gate};
  }
  EXPECT_TRUE(speaker.events().empty());
}

// Bit 4 must differ between two reads in a row while the low four bits stay the same. A read of
// port 99h gives FFh.
TEST(PortBus, RefreshBitTogglesBetweenReads) {
  PaceClock clock(false);
  PortBus bus(clock);
  const uint8_t first = bus.read(0x61);
  const uint8_t second = bus.read(0x61);
  EXPECT_EQ((first ^ second) & 0x10, 0x10);
  EXPECT_EQ(first & 0x0F, second & 0x0F);
  EXPECT_EQ(bus.read(0x99), 0xFF);
}

TEST(SpeakerWav, RecordsTheToneAsASquareWave) {
  PaceClock clock(false);
  PortBus bus(clock);
  host::SpeakerRecording speaker;
  bus.set_speaker(&speaker);
  set_tone(bus, 2982);  // 400 Hz
  bus.write(0x61, 0x03);
  clock.charge(100000);
  bus.write(0x61, 0x00);
  struct Collected : host::ByteSink {
    void write(std::string_view piece) override { bytes += piece; }
    std::string bytes;
  } out;
  host::write_speaker_wav(out, speaker.events(), clock.now_us());
  const std::string& bytes = out.bytes;
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  const size_t samples = (bytes.size() - 44) / 2;
  // The 100 ms of tone are followed by 200 ms more in the file: 300,000 microseconds at 22,050
  // samples a second are 6615 samples. The 64-bit constants keep the product, 6,615,000,000, from
  // overflowing.
  EXPECT_EQ(samples, (100000ull + 200000ull) * 22050 / 1000000);
  // 100 ms at 400 Hz: 40 periods, each with one rise from low to high.
  int rises = 0, sounding = 0;
  int16_t previous = 0;
  for (size_t i = 0; i < samples; ++i) {
    // Samples are 16 bits, low byte first, after a header of 44 bytes. The unsigned casts stop a
    // low byte of 80h or more from spreading its sign over the high byte.
    const int16_t sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[44 + 2 * i]) |
                                                (static_cast<uint8_t>(bytes[45 + 2 * i]) << 8));
    if (sample != 0) ++sounding;
    // A step from silence to high is not counted, as the previous sample is then zero, so the
    // count may be one off.
    if (previous < 0 && sample > 0) ++rises;
    previous = sample;
  }
  EXPECT_NEAR(rises, 40, 1);
  // A tenth of a second holds 2205 samples, and only those of the tone are not zero.
  EXPECT_NEAR(sounding, 2205, 2);
}

}  // namespace
