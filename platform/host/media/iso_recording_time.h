#pragma once
// The recording time of an ISO 9660 directory record: seven bytes, the years
// since 1900, month, day, hour, minute and second, then the offset from UTC
// in quarter hours (signed).
#include <cstdint>
#include <ctime>

namespace host {

// The moment recorded, as the host's time. A field outside its range carries
// over as in a calendar (month 13 is January of the next year, day 0 the last
// of the month before), so every record names some moment; an unset time
// (all zeros) names one long before any DOS date.
time_t iso_recording_time(const uint8_t* recorded);

}  // namespace host
