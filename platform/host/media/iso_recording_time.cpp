#include "platform/host/media/iso_recording_time.h"

namespace host {

namespace {

// Days from 1970-01-01 to the first of `month` (1 to 12) of `year`, in the
// proleptic Gregorian calendar.
int64_t days_to_month(int64_t year, int64_t month) {
  // From March, so that the leap day ends a year.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

time_t iso_recording_time(const uint8_t* recorded) {
  const int64_t months = int64_t{recorded[1]} - 1;  // from January of the year recorded
  const int64_t carried_years = months >= 0 ? months / 12 : -1;
  const int64_t year = 1900 + int64_t{recorded[0]} + carried_years;
  const int64_t month = months - carried_years * 12 + 1;
  const int64_t days = days_to_month(year, month) + int64_t{recorded[2]} - 1;
  const int64_t local_seconds =
      days * 86400 + int64_t{recorded[3]} * 3600 + int64_t{recorded[4]} * 60 + recorded[5];
  return static_cast<time_t>(local_seconds - int64_t{static_cast<int8_t>(recorded[6])} * 15 * 60);
}

}  // namespace host
