// The speaker's changes among the sound device's samples.
#include "platform/host/windows/speaker_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace host {
namespace {

std::vector<int16_t> rendered(SpeakerSchedule& schedule, size_t count) {
  std::vector<int16_t> samples(count);
  schedule.render(samples.data(), count);
  return samples;
}

size_t sounding(const std::vector<int16_t>& samples) {
  return static_cast<size_t>(
      std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }));
}

TEST(SpeakerScheduleTest, ATonePlaysForAsLongAsTheMachineSays) {
  SpeakerSchedule schedule;
  schedule.add(5'000'000, 440);
  schedule.add(5'100'000, 0);  // 100 ms later
  const std::vector<int16_t> samples = rendered(schedule, SpeakerSchedule::sample_rate_hz / 2);
  EXPECT_EQ(sounding(samples), SpeakerSchedule::sample_rate_hz / 10);
  EXPECT_NE(samples.front(), 0);  // the first change plays at once
  // A square wave of 440 Hz: about 2 x 44 changes of sign in 100 ms.
  int flips = 0;
  for (size_t i = 1; i < SpeakerSchedule::sample_rate_hz / 10; ++i)
    flips += (samples[i] > 0) != (samples[i - 1] > 0);
  EXPECT_GE(flips, 86);
  EXPECT_LE(flips, 89);
}

TEST(SpeakerScheduleTest, AChangeLongAfterAWaitPlaysAtOnce) {
  SpeakerSchedule schedule;
  schedule.add(0, 440);
  schedule.add(10'000, 0);
  rendered(schedule,
           SpeakerSchedule::sample_rate_hz);  // a second of real time, 10 ms of the machine's
  schedule.add(20'000, 880);
  schedule.add(40'000, 0);
  const std::vector<int16_t> after = rendered(schedule, SpeakerSchedule::sample_rate_hz / 10);
  EXPECT_NE(after.front(), 0);
  EXPECT_EQ(sounding(after), SpeakerSchedule::sample_rate_hz / 50);  // its 20 ms
}

TEST(SpeakerScheduleTest, ChangesFarAheadOfTheSoundDoNotWait) {
  SpeakerSchedule schedule;
  schedule.add(0, 440);
  schedule.add(3'000'000, 0);  // at full speed, 3 s of the machine's time in no time
  const std::vector<int16_t> samples = rendered(schedule, SpeakerSchedule::sample_rate_hz);
  EXPECT_EQ(sounding(samples), 0u);
  schedule.add(3'050'000, 440);  // then paced again, 50 ms on
  schedule.add(3'060'000, 0);
  EXPECT_EQ(sounding(rendered(schedule, SpeakerSchedule::sample_rate_hz)),
            SpeakerSchedule::sample_rate_hz / 100);
}

}  // namespace
}  // namespace host
