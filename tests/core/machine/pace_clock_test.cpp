// The pace of drawing: a window's opening takes the time a PC of the period
// needed, and a paced display gets its frames at a steady rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/command_line/command_line.h"
#include "platform/host/machine/pace_clock.h"
#include "platform/host/terminal/terminal_home.h"
#include "platform/interpreter.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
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
  const auto& events = pc.speaker_events();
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

// Real time that moves only when told; waits are recorded, not slept.
class RecordedClock : public host::WaitClock {
 public:
  uint64_t now_us() override { return now; }
  void sleep_until_us(uint64_t due_us) override { waits_us.push_back(due_us); }
  uint64_t now = 0;
  std::vector<uint64_t> waits_us;
};

TEST(Pace, PacedClockWaitsForRealTimeToCatchUpAtEachFrame) {
  struct Case {
    const char* name;
    bool paced;
    uint64_t real_start_us;
    std::vector<uint64_t> charges_us;
    std::vector<uint64_t> waits_us;
  } cases[] = {
      {"one frame", true, 5000, {20000}, {25000}},
      {"a wait only when a frame is due", true, 0, {10000, 10000, 20000, 1000}, {20000, 40000}},
      {"unpaced never waits", false, 0, {20000, 20000}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedClock real;
    real.now = c.real_start_us;
    host::PaceClock clock(c.paced);
    clock.set_wait_clock(&real);
    for (uint64_t cost_us : c.charges_us)
      if (clock.charge(cost_us)) clock.wait_for_real_time();
    EXPECT_EQ(real.waits_us, c.waits_us);
  }
}

// Real time that a wait moves on to when it was due.
class WaitedClock : public host::WaitClock {
 public:
  uint64_t now_us() override { return now; }
  void sleep_until_us(uint64_t due_us) override { now = std::max(now, due_us); }
  uint64_t now = 0;
};

TEST(Pace, CatchingUpWaitsForTheDrawingSinceTheLastFrameAndCountsItOnce) {
  WaitedClock real;
  host::PaceClock clock(true);
  clock.set_wait_clock(&real);
  EXPECT_TRUE(clock.charge(20000));
  clock.wait_for_real_time();
  EXPECT_FALSE(clock.charge(7000));  // no frame due: not yet waited for
  EXPECT_EQ(real.now, 20000u);
  clock.catch_up();
  EXPECT_EQ(real.now, 27000u);
  clock.catch_up();   // a second wait before the resynchronisation owes nothing
  real.now = 500000;  // the key wait
  clock.resynchronise();
  EXPECT_FALSE(clock.charge(3000));
  real.now += 5000;  // the host took longer than the period's PC
  clock.catch_up();
  EXPECT_EQ(real.now, 505000u);
  EXPECT_EQ(clock.drawing_charged_us(), 30000u);
  EXPECT_EQ(clock.drawing_real_us(), 32000u);
}

// The machine catches up before each key wait and each command: on a paced
// display every microsecond the text screen charged is waited for.
TEST(Pace, NoDrawingIsDroppedAtAKeyWaitOrACommand) {
  WaitedClock real;
  host::MachineIo io;
  io.scripted = true;
  io.keys = "x";
  io.display_sink = [](std::string_view) {};
  io.clock = &real;
  const char* arguments[] = {"vorka-builder"};
  host::MachineOptions options;
  std::string error;
  ASSERT_TRUE(host::parse_command_line(1, arguments, &options, &error)) << error;
  const std::unique_ptr<host::Machine> machine = host::start_machine(options, io, &error);
  ASSERT_TRUE(machine) << error;
  host::PaceClock& clock = machine->clock();
  const uint64_t start_us = clock.now_us();
  write_text("less than a frame");
  const uint64_t drawn_us = clock.now_us() - start_us;
  ASSERT_GT(drawn_us, 0u);
  ASSERT_LT(drawn_us, 16000u);
  read_key();
  EXPECT_EQ(real.now, drawn_us);
  write_text("and more");
  const uint64_t more_us = clock.now_us() - start_us - drawn_us;
  run_command("rem");
  EXPECT_EQ(real.now, drawn_us + more_us);
  EXPECT_EQ(clock.drawing_real_us(), clock.drawing_charged_us());
  EXPECT_EQ(clock.drawing_charged_us(), drawn_us + more_us);
}

TEST(Pace, AfterAResynchroniseRealTimeCountsFromThen) {
  RecordedClock real;
  host::PaceClock clock(true);
  clock.set_wait_clock(&real);
  ASSERT_TRUE(clock.charge(30000));
  real.now = 1000000;  // a key wait
  clock.resynchronise();
  ASSERT_TRUE(clock.charge(16000));
  clock.wait_for_real_time();
  EXPECT_EQ(real.waits_us, std::vector<uint64_t>{1016000});
}

}  // namespace
