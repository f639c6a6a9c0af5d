#pragma once
// DOS timestamps carry no time zone: they are the local time of the machine.
// Host media keep absolute times, so every conversion goes through the host's
// local time zone.
#include <ctime>

#include "platform/host/media/volume.h"

namespace host {

// Local broken-down time as a DOS timestamp; times before 1980 give the
// earliest DOS time, times after 2107 the latest.
DosTimestamp dos_timestamp_from_local(const std::tm& local);
DosTimestamp dos_timestamp_from_time(time_t when);

// The host time a DOS timestamp names, read as local time.
time_t time_from_dos_timestamp(DosTimestamp stamp);

}  // namespace host
