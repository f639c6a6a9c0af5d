/*
 * Converts between host times and the packed date and time words of DOS, in the host's time zone.
 * An absolute time is first broken down and then packed, so it gets the same clamping as a local
 * one. The way back unpacks the fields and leaves the zone to mktime.
 */
#include "platform/host/hosted_dos/dos_local_time.h"

#include <algorithm>

namespace host {

namespace {

constexpr DosTimestamp earliest_dos_time{(0 << 9) | (1 << 5) | 1, 0};
constexpr DosTimestamp latest_dos_time{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};

}  // namespace

DosTimestamp dos_timestamp_from_local(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < 1980) return earliest_dos_time;
  if (year > 2107) return latest_dos_time;
  const int second = std::min(local.tm_sec, 59);  // a leap second has no DOS form
  DosTimestamp stamp;
  // tm_mon counts from 0, DOS months from 1: 15 March 1996 packs as 16 << 9 | 3 << 5 | 15, or
  // 0x206F.
  stamp.date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  // Five bits hold the seconds halved, so 59 comes back as 58.
  stamp.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | second / 2);
  return stamp;
}

DosTimestamp dos_timestamp_from_time(time_t when) {
  std::tm local{};
  // localtime_r is POSIX's; Windows has localtime_s, its arguments swapped.
#ifdef _WIN32
  if (localtime_s(&local, &when) != 0) return earliest_dos_time;
#else
  if (localtime_r(&when, &local) == nullptr) return earliest_dos_time;
#endif
  return dos_timestamp_from_local(local);
}

time_t time_from_dos_timestamp(DosTimestamp stamp) {
  std::tm local{};
  local.tm_year = (stamp.date >> 9) + 80;
  local.tm_mon = ((stamp.date >> 5) & 15) - 1;
  local.tm_mday = stamp.date & 31;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 63;
  local.tm_sec = (stamp.time & 31) * 2;
  local.tm_isdst = -1;  // let the zone rules decide
  return mktime(&local);
}

}  // namespace host
