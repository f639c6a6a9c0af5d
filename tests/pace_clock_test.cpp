// The pace of drawing: a window's opening takes the time a PC of the period
// needed, and a paced display gets its frames at a steady rate.
#include <gtest/gtest.h>

#include "platform/host/machine/pace_clock.h"
#include "support/test_machine.h"
#include "window/text_window.h"

namespace {

TEST(Pace, DriveLocationsWindowOpensInAVisibleFractionOfASecond) {
  test::TestMachine pc;
  TextWindow window{};
  define_window(5, 10, 15, 70, " Drive Locations ", 1, 1, 1, 12, 0, 7, 0, 15, 1, &window);
  const uint64_t start_us = pc.machine().clock().now_us();
  open_window(&window);
  const uint64_t took_us = pc.machine().clock().now_us() - start_us;
  EXPECT_GT(took_us, 200000u);
  EXPECT_LT(took_us, 800000u);
  // The tone rises over the whole opening and ends with it.
  const auto& events = pc.machine().ports().speaker_events();
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(events.back().sounding);
  EXPECT_GT(events.back().time_us - events.front().time_us, took_us / 2);
}

TEST(Pace, PacedClockAsksForAFrameEverySixteenMilliseconds) {
  host::PaceClock paced(true), unpaced(false);
  int frames = 0;
  for (int i = 0; i < 1000; ++i) {
    frames += paced.charge(80) ? 1 : 0;
    EXPECT_FALSE(unpaced.charge(80));
  }
  EXPECT_EQ(frames, 80000 / 16000);
  EXPECT_EQ(paced.now_us(), 80000u);
  EXPECT_EQ(unpaced.now_us(), 80000u);
}

}  // namespace
