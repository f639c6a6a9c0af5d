// The recording time of an ISO 9660 directory record, by the machine's own
// calendar arithmetic, against the C library's.
#include "platform/host/media/iso_recording_time.h"

#include <gtest/gtest.h>

#include <array>

#include "support/media_fixtures.h"

namespace {

using media_fixtures::utc_time;

TEST(IsoRecordingTime, TheMomentRecordedWithItsOffsetFromUtc) {
  // Fields outside their range carry over instead of failing. Month 0 and day 0 of year 0 step
  // back from January 1900 to December 1899 and then to 30 November, which is what an unset stamp
  // yields.
  struct Case {
    const char* name;
    // Years since 1900, month, day, hour, minute, second, then a signed offset from UTC in quarter
    // hours. The offset is subtracted: 19:30 with -20, five hours west, becomes 00:30 UTC on the
    // next day.
    std::array<uint8_t, 7> recorded;
    time_t utc;
  } cases[] = {
      {"UTC", {96, 7, 17, 12, 32, 10, 0}, utc_time(1996, 7, 17, 12, 32, 10)},
      {"two hours east", {96, 7, 17, 14, 32, 10, 8}, utc_time(1996, 7, 17, 12, 32, 10)},
      {"five hours west, into the next year",
       {99, 12, 31, 19, 30, 0, static_cast<uint8_t>(-20)},
       utc_time(2000, 1, 1, 0, 30, 0)},
      {"a leap day", {100, 2, 29, 23, 59, 59, 0}, utc_time(2000, 2, 29, 23, 59, 59)},
      {"no leap day in 2100", {200, 2, 29, 0, 0, 0, 0}, utc_time(2100, 3, 1, 0, 0, 0)},
      {"month 13 is next January", {99, 13, 1, 0, 0, 0, 0}, utc_time(2000, 1, 1, 0, 0, 0)},
      {"month 0 is last December", {100, 0, 1, 0, 0, 0, 0}, utc_time(1999, 12, 1, 0, 0, 0)},
      {"day 0 ends the month before", {100, 3, 0, 0, 0, 0, 0}, utc_time(2000, 2, 29, 0, 0, 0)},
      {"unset", {0, 0, 0, 0, 0, 0, 0}, utc_time(1899, 11, 30, 0, 0, 0)},
      {"the last year recordable",
       {255, 12, 31, 23, 59, 59, 0},
       utc_time(2155, 12, 31, 23, 59, 59)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::iso_recording_time(c.recorded.data()), c.utc);
  }
}

}  // namespace
