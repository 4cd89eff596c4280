// Parsing and evaluation of POSIX TZ rules, with the extensions of zone files (hours of a
// change from -167 to 167, quoted names such as "<+0530>").
#include "platform/PosixTzRule.h"

#include <cctype>

#include "platform/CivilTime.h"

namespace tvplatform {
namespace {

using namespace civil;

// Reads a time zone rule from text and works out from it whether daylight time holds at a given
// UTC second. Parse drives one Cursor from left to right; its methods consume what they match and
// do not step back on failure, so Parse gives up at the first false. For evaluation,
// LocalSecondsOf turns a yearly change into local seconds, DaylightStartUtc and DaylightEndUtc
// take off the offset in force just before that change, and IsDaylightAt compares the results with
// the instant asked about.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : m_text(text) {}
  bool AtEnd() const { return m_pos >= m_text.size(); }
  // The '\0' given at the end is neither a letter nor a digit, so the scanning loops stop there
  // without a length test of their own.
  char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++m_pos;
    return true;
  }

  // A zone name: three or more letters, or anything but '>' between '<' and '>'.
  bool Name(std::string& out) {
    size_t start = m_pos;
    if (Take('<')) {
      while (!AtEnd() && Peek() != '>') ++m_pos;
      if (!Take('>')) return false;
      // m_pos is already past the '>', so both brackets come off the length: "<+0530>" from 0
      // leaves m_pos at 7 and takes 5 characters from 1.
      out.assign(m_text.substr(start + 1, m_pos - start - 2));
      return out.size() >= 1;
    }
    while (std::isalpha(static_cast<unsigned char>(Peek()))) ++m_pos;
    out.assign(m_text.substr(start, m_pos - start));
    return out.size() >= 3;
  }

  bool Number(int& out, int max) {
    if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      value = value * 10 + (m_text[m_pos++] - '0');
      // Tested after each digit, so a long run of digits fails before value can overflow.
      if (value > max) return false;
    }
    out = value;
    return true;
  }

  // [+-]hh[:mm[:ss]] in seconds.
  bool Duration(int32_t& out, int maxHours) {
    int sign = 1;
    if (Take('-')) sign = -1;
    else Take('+');
    int h = 0, m = 0, s = 0;
    if (!Number(h, maxHours)) return false;
    if (Take(':') && (!Number(m, 59) || (Take(':') && !Number(s, 59)))) return false;
    // The sign covers minutes and seconds too: "-3:30" is -12600, not -9000.
    out = sign * (h * 3600 + m * 60 + s);
    return true;
  }

  bool Change(PosixTzRule::Change& out) {
    using Form = PosixTzRule::Change::Form;
    if (Take('M')) {
      out.form = Form::MonthWeekDay;
      if (!Number(out.month, 12) || out.month < 1 || !Take('.') || !Number(out.week, 5) ||
          out.week < 1 || !Take('.') || !Number(out.weekday, 6))
        return false;
    } else if (Take('J')) {
      out.form = Form::JulianNoLeap;
      if (!Number(out.day, 365) || out.day < 1) return false;
    } else {
      out.form = Form::DayOfYear;
      if (!Number(out.day, 365)) return false;
    }
    // A change without "/time" happens at 02:00 local time.
    out.time = 7200;
    return !Take('/') || Duration(out.time, 167);
  }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
};

}  // namespace

std::optional<PosixTzRule> PosixTzRule::Parse(std::string_view text) {
  PosixTzRule rule;
  Cursor in(text);
  int32_t westOffset = 0;
  if (!in.Name(rule.m_stdName) || !in.Duration(westOffset, 24)) return std::nullopt;
  // The text counts hours west of UTC as positive, the members count east: "CET-1" gives
  // westOffset -3600 and m_stdOffset 3600.
  rule.m_stdOffset = -westOffset;
  if (in.AtEnd()) return rule;
  if (!in.Name(rule.m_dstName)) return std::nullopt;
  rule.m_hasDst = true;
  rule.m_dstOffset = rule.m_stdOffset + 3600;
  // A ',' straight after the name means no daylight offset was given, and the hour ahead of
  // standard time stands.
  if (!in.AtEnd() && in.Peek() != ',') {
    if (!in.Duration(westOffset, 24)) return std::nullopt;
    rule.m_dstOffset = -westOffset;
  }
  if (in.AtEnd()) {
    // No dates given: the customary United States rule.
    rule.m_start = {Change::Form::MonthWeekDay, 0, 3, 2, 0, 7200};
    rule.m_end = {Change::Form::MonthWeekDay, 0, 11, 1, 0, 7200};
    return rule;
  }
  if (!in.Take(',') || !in.Change(rule.m_start) || !in.Take(',') || !in.Change(rule.m_end) ||
      !in.AtEnd())
    return std::nullopt;
  return rule;
}

int64_t PosixTzRule::LocalSecondsOf(const Change& change, int64_t year) {
  const int64_t jan1 = DaysFromCivil(year, 1, 1);
  int64_t day = jan1;
  switch (change.form) {
    case Change::Form::JulianNoLeap:
      // Day 60 is March 1 in each year, so from there on a leap year needs one day more to step
      // over February 29.
      day = jan1 + change.day - 1 + (IsLeapYear(year) && change.day >= 60 ? 1 : 0);
      break;
    case Change::Form::DayOfYear:
      day = jan1 + change.day;
      break;
    case Change::Form::MonthWeekDay: {
      const int64_t first = DaysFromCivil(year, change.month, 1);
      // Finds the first such weekday of the month, then adds whole weeks; the + 7 keeps the
      // remainder from going negative. For M10.5.0 in 2024, October 1 is a Tuesday, so the first
      // Sunday is the 6th and four weeks more give "October 34"; the loop below takes that back to
      // the 27th.
      int64_t d = first + (change.weekday - WeekdayFromDays(first) + 7) % 7 + 7 * (change.week - 1);
      while (d >= first + DaysInMonth(year, change.month)) d -= 7;
      day = d;
      break;
    }
  }
  return day * kSecondsPerDay + change.time;
}

int64_t PosixTzRule::DaylightStartUtc(int64_t year) const {
  // The start is stated in standard time, the end in daylight time. For
  // "CET-1CEST,M3.5.0,M10.5.0/3" the start at 02:00 less 3600 and the end at 03:00 less 7200 both
  // fall at 01:00 UTC.
  return LocalSecondsOf(m_start, year) - m_stdOffset;
}

int64_t PosixTzRule::DaylightEndUtc(int64_t year) const {
  return LocalSecondsOf(m_end, year) - m_dstOffset;
}

bool PosixTzRule::IsPermanentDaylight() const {
  if (!m_hasDst) return false;
  const int64_t year = 2001;
  const int64_t start = DaylightStartUtc(year), end = DaylightEndUtc(year);
  // The standard-time stretch between an end and the next start is empty.
  return start < end ? DaylightStartUtc(year + 1) <= end : start <= end;
}

bool PosixTzRule::IsDaylightAt(int64_t utc) const {
  if (!m_hasDst) return false;
  // The year is that of the local date in standard time, which near New Year can differ from the
  // UTC year.
  const int64_t year = CivilFromDays(FloorDiv(utc + m_stdOffset, kSecondsPerDay)).year;
  const int64_t start = DaylightStartUtc(year), end = DaylightEndUtc(year);
  // The second of the start already counts as daylight, the second of the end no longer does.
  // Equal instants go to the line below, which then gives true for any utc, in agreement with
  // IsPermanentDaylight.
  if (start < end) return utc >= start && utc < end;
  return !(utc >= end && utc < start);  // southern hemisphere: daylight across the new year
}

}  // namespace tvplatform
