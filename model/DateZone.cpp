// Zone arithmetic of header dates, using the real offset in force at each instant and the
// minutes of every zone.
#include "model/DateZone.h"

#include <cstdio>

#include "model/CHeaderValue.h"
#include "platform/TimeZone.h"
#include "platform/Variant.h"

namespace {

// Carries a date between a numeric zone and the machine's local time by way of Unix seconds in
// UTC. Both conversions ask ParseNumericZone whether the zone text is a plain offset, and when it
// is not, no shift happens. Minutes count positive east of UTC, so they are subtracted to reach
// UTC and added to leave it.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

SYSTEMTIME FieldsOf(const CHeaderValue& v) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(v.year());
  st.wMonth = static_cast<WORD>(v.month());
  st.wDay = static_cast<WORD>(v.day());
  st.wHour = static_cast<WORD>(v.hour());
  st.wMinute = static_cast<WORD>(v.minute());
  st.wSecond = static_cast<WORD>(v.second());
  return st;
}

bool InRange(const CHeaderValue& v) {
  return v.year() >= 0 && v.year() <= 9999 && v.month() >= 1 && v.month() <= 12 && v.day() >= 1 &&
         v.day() <= 31 && v.hour() >= 0 && v.hour() <= 23 && v.minute() >= 0 && v.minute() <= 59 &&
         v.second() >= 0 && v.second() <= 59;
}

}  // namespace

bool ParseNumericZone(const std::string& zone, LONG* minutes) {
  size_t start = 0;
  LONG sign = 1;
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
    sign = zone[0] == '-' ? -1 : 1;
    start = 1;
  } else if (zone.size() != 4) {
    return false;
  }
  for (size_t i = start; i < zone.size(); ++i)
    if (!IsDigit(zone[i])) return false;
  // "-0530" gives 5 * 60 + 30 = 330 and then -330. Only digits are checked, so "9999" is accepted
  // as 6039.
  LONG hh = (zone[start] - '0') * 10 + (zone[start + 1] - '0');
  LONG mm = (zone[start + 2] - '0') * 10 + (zone[start + 3] - '0');
  if (minutes) *minutes = sign * (hh * 60 + mm);
  return true;
}

std::string FormatZone(LONG minutes) {
  char buf[16];
  // The sign comes off before the division, so -330 splits into 5 and 30.
  LONG a = minutes < 0 ? -minutes : minutes;
  std::snprintf(buf, sizeof buf, "%c%02d%02d", minutes < 0 ? '-' : '+', a / 60, a % 60);
  return buf;
}

bool DateTimeFieldsToLocalDate(const CHeaderValue& v, double* out) {
  if (!InRange(v)) return false;
  SYSTEMTIME st = FieldsOf(v);
  LONG zoneMinutes = 0;
  if (ParseNumericZone(v.zone(), &zoneMinutes)) {
    int64_t utc = 0;
    if (!SystemTimeToUnixSeconds(st, &utc)) return false;
    utc -= static_cast<int64_t>(zoneMinutes) * 60;
    if (!UnixSecondsToLocalTime(utc, &st)) return false;
  }
  return SystemTimeToVariantTime(&st, out) != FALSE;
}

std::string MachineZoneTextAtLocal(const SYSTEMTIME& local) {
  return FormatZone(GetUtcOffsetMinutesForLocalTime(local));
}

void LocalTimeIntoZone(const SYSTEMTIME& local, const std::string& zone, SYSTEMTIME* out) {
  *out = local;
  LONG zoneMinutes = 0;
  if (!ParseNumericZone(zone, &zoneMinutes)) return;
  int64_t utc = 0;
  if (!LocalTimeToUnixSeconds(local, &utc)) return;
  SYSTEMTIME moved{};
  if (UnixSecondsToSystemTime(utc + static_cast<int64_t>(zoneMinutes) * 60, &moved)) *out = moved;
}
