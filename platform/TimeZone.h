// The process-wide time zone, read from the system's tz database, with the offset queries
// the date code needs and the Win32 time calls (GetTimeZoneInformation, GetSystemTime,
// GetLocalTime). A host or a test may switch the zone by its tz name at any time.
#pragma once

#include <string>

#include "platform/Types.h"

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes, UTC = local standard time + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;  // the change to standard time, in local daylight time
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;  // the change to daylight time, in local standard time
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// Sets the process-wide zone: a tz database name ("Europe/Berlin", "UTC") looked up under
// $TZDIR or /usr/share/zoneinfo, else a POSIX TZ rule ("EST5EDT,M3.2.0,M11.1.0"). Null or
// empty restores the machine's zone (the TZ variable, else /etc/localtime, else UTC). Names
// with "..", a leading "/" or unusual characters are refused. FALSE with
// ERROR_INVALID_PARAMETER leaves the zone as it was.
TV_PLATFORM_API BOOL SetProcessTimeZone(LPCSTR name);
// The name the current zone was set by ("Europe/Berlin"; the machine's zone gives its tz
// name when /etc/localtime names one, else "localtime").
TV_PLATFORM_API std::string GetProcessTimeZoneName();

// Minutes east of UTC in force at a UTC instant (seconds since 1970). Offsets with seconds
// (local mean times before 1900) are truncated toward zero.
TV_PLATFORM_API LONG GetUtcOffsetMinutes(int64_t unixSeconds);

// Local calendar time to a UTC instant, by this rule: a local time that a change of offset
// skips (the spring gap) is taken with the offset in force before the gap, so it lands the
// gap's length after the gap's start in local terms (02:30 on a spring-forward night with a
// one-hour gap gives 03:30 daylight time); a local time that occurs twice (the autumn hour)
// takes its earlier occurrence, the daylight one. wDayOfWeek is ignored; milliseconds are
// dropped. FALSE for fields out of range.
TV_PLATFORM_API BOOL LocalTimeToUnixSeconds(const SYSTEMTIME& local, int64_t* unixSeconds);
// The offset (minutes east) that this rule applies to a local time; 0 for invalid fields.
TV_PLATFORM_API LONG GetUtcOffsetMinutesForLocalTime(const SYSTEMTIME& local);
// A UTC instant as local calendar time; FALSE outside the years 1 to 30827.
TV_PLATFORM_API BOOL UnixSecondsToLocalTime(int64_t unixSeconds, SYSTEMTIME* local);

// SYSTEMTIME (UTC calendar fields) <-> seconds since 1970. SystemTimeToUnixSeconds checks the
// fields (month 1-12, day within the month, hour, minute, second, millisecond) and drops the
// milliseconds; UnixSecondsToSystemTime fills the day of the week and sets milliseconds to
// 0, FALSE outside the years 1 to 30827.
TV_PLATFORM_API BOOL SystemTimeToUnixSeconds(const SYSTEMTIME& time, int64_t* unixSeconds);
TV_PLATFORM_API BOOL UnixSecondsToSystemTime(int64_t unixSeconds, SYSTEMTIME* time);

// The zone in the platform's form: Bias is minus the standard offset; StandardBias 0;
// DaylightBias minus the daylight saving (usually -60). A zone with yearly changes gives
// StandardDate and DaylightDate as wMonth, wDayOfWeek and wDay = week 1-5 (5: last) with
// wYear 0 and the time of day; a rule that form cannot state (a day of the year, a time of
// day outside 0-24 h) gives this year's date with wYear set. Returns TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT by what is in force now,
// TIME_ZONE_ID_UNKNOWN for a zone without yearly changes (dates zeroed, DaylightBias 0), and
// TIME_ZONE_ID_INVALID with ERROR_INVALID_PARAMETER for a null pointer. A zone whose saving
// is negative in the tz data (Europe/Dublin) is presented the platform's way round, with the
// summer offset as daylight time.
TV_PLATFORM_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);

TV_PLATFORM_API void GetSystemTime(SYSTEMTIME* time);
TV_PLATFORM_API void GetLocalTime(SYSTEMTIME* time);
