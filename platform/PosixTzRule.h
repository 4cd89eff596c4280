// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"): the form the tz database stores at the end
// of each zone file for all times after its table, and the form the TZ variable may take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvplatform {

class PosixTzRule {
 public:
  // One yearly change: a day (Julian without Feb 29, zero-based day of year, or the w-th
  // weekday d of month m, w 5 = last) and a local time of day in seconds (may be negative or
  // beyond one day).
  struct Change {
    enum class Form { JulianNoLeap, DayOfYear, MonthWeekDay } form = Form::MonthWeekDay;
    int day = 0;    // JulianNoLeap 1-365, DayOfYear 0-365
    int month = 0;  // MonthWeekDay
    int week = 0;
    int weekday = 0;
    int32_t time = 7200;
  };

  static std::optional<PosixTzRule> Parse(std::string_view text);

  const std::string& StandardName() const { return m_stdName; }
  const std::string& DaylightName() const { return m_dstName; }
  int32_t StandardOffset() const { return m_stdOffset; }  // seconds east of UTC
  int32_t DaylightOffset() const { return m_dstOffset; }
  bool HasDaylight() const { return m_hasDst; }
  const Change& DaylightStart() const { return m_start; }
  const Change& DaylightEnd() const { return m_end; }

  // The UTC instants at which daylight time starts and ends in the given year.
  int64_t DaylightStartUtc(int64_t year) const;
  int64_t DaylightEndUtc(int64_t year) const;
  // Daylight time all year round (rules such as "EST5EDT,0/0,J365/25").
  bool IsPermanentDaylight() const;

  bool IsDaylightAt(int64_t utc) const;
  int32_t OffsetAt(int64_t utc) const { return IsDaylightAt(utc) ? m_dstOffset : m_stdOffset; }

  // Seconds since 1970 of a change in a year, counted in the local time it is stated in.
  static int64_t LocalSecondsOf(const Change& change, int64_t year);

 private:
  std::string m_stdName;
  std::string m_dstName;
  int32_t m_stdOffset = 0;
  int32_t m_dstOffset = 0;
  bool m_hasDst = false;
  Change m_start;
  Change m_end;
};

}  // namespace tvplatform
