// Time zones from the tz database: offsets at instants, local time to UTC with the gap and
// repeated-hour rules, the platform's zone information form, and the SYSTEMTIME helpers.
// Expected instants were computed with Python's zoneinfo (fold=0 takes the same rules).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/Handle.h"
#include "platform/TimeZone.h"

namespace {

// Sets a zone for one test and puts the machine's zone back afterwards.
class ScopedZone {
 public:
  // A constructor cannot use gtest's ASSERT macros, which return from the enclosing function, so a
  // refused name is reported here and the test goes on with the zone that was set before.
  explicit ScopedZone(const char* name) { EXPECT_TRUE(SetProcessTimeZone(name)) << name; }
  ~ScopedZone() { SetProcessTimeZone(nullptr); }
};

// Range checks are left out on purpose of use: the tests also build impossible dates with it, such
// as 30 February. The weekday and milliseconds stay 0, whatever the date is.
SYSTEMTIME Fields(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0,
                  WORD second = 0) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

TEST(TimeZone, OffsetsAtInstants) {
  // `minutes` is the signed distance east of UTC, so Berlin in summer is 120 and St John's in
  // winter is -210. The 1890 row has an offset of 53 minutes 28 seconds, and the 28 seconds are
  // dropped from the result.
  struct Case {
    const char* zone;
    int64_t instant;
    LONG minutes;
  };
  const Case cases[] = {
      {"Europe/Berlin", 1719835200, 120},     // 2024-07-01
      {"Europe/Berlin", 1705320000, 60},      // 2024-01-15
      {"Europe/Berlin", 4118126400, 120},     // 2100-07-01, past the table: the rule
      {"Europe/Berlin", -2524478400, 53},     // 1890, local mean time +0:53:28
      {"Asia/Kolkata", 1704110400, 330},
      {"America/St_Johns", 1705320000, -210},
      {"America/St_Johns", 1719835200, -150},
      {"Australia/Sydney", 1705320000, 660},  // southern summer
      {"Australia/Sydney", 1719835200, 600},
      {"America/New_York", 1143892800, -300},  // 2006-04-01: the older April rule
      {"America/New_York", 1144065600, -240},
      {"Europe/Dublin", 1719835200, 60},
      {"Europe/Dublin", 1704110400, 0},
      {"UTC", 1719835200, 0},
      {"<+0330>-3:30", 1719835200, 210},  // a POSIX rule instead of a name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // The guard lives for one iteration, so each row starts from the machine's zone and not from
    // the zone of the row before.
    ScopedZone zone(c.zone);
    EXPECT_EQ(GetUtcOffsetMinutes(c.instant), c.minutes);
    // The name comes back exactly as it was passed in, for a POSIX rule string as well.
    EXPECT_EQ(GetProcessTimeZoneName(), c.zone);
  }
}

TEST(TimeZone, LocalTimeToUtcWithGapAndRepeatedHour) {
  // A local time inside a gap is read with the offset from before the jump: Berlin 02:30 on 31
  // March 2024 minus 60 minutes is 01:30 UTC, instant 1711848600. A time that occurs twice takes
  // the first, daylight reading: 02:30 on 27 October minus 120 minutes is 00:30 UTC, instant
  // 1729989000.
  struct Case {
    const char* note;
    const char* zone;
    SYSTEMTIME local;
    int64_t instant;
    LONG minutes;
  };
  const Case cases[] = {
      {"Berlin summer", "Europe/Berlin", Fields(2024, 7, 1, 14), 1719835200, 120},
      {"Berlin gap: offset before it", "Europe/Berlin", Fields(2024, 3, 31, 2, 30), 1711848600,
       60},
      {"Berlin repeated hour: daylight", "Europe/Berlin", Fields(2024, 10, 27, 2, 30),
       1729989000, 120},
      {"Berlin just after the repeat", "Europe/Berlin", Fields(2024, 10, 27, 3, 0), 1729994400,
       60},
      {"St John's gap", "America/St_Johns", Fields(2024, 3, 10, 2, 30), 1710050400, -210},
      {"St John's repeated hour", "America/St_Johns", Fields(2024, 11, 3, 1, 30), 1730606400,
       -150},
      {"Sydney repeated hour", "Australia/Sydney", Fields(2024, 4, 7, 2, 30), 1712417400, 660},
      {"Sydney gap", "Australia/Sydney", Fields(2024, 10, 6, 2, 30), 1728145800, 600},
      {"Kolkata", "Asia/Kolkata", Fields(2024, 1, 1, 17, 30), 1704110400, 330},
      {"UTC", "UTC", Fields(2024, 1, 1, 12), 1704110400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ScopedZone zone(c.zone);
    int64_t instant = 0;
    ASSERT_TRUE(LocalTimeToUnixSeconds(c.local, &instant));
    EXPECT_EQ(instant, c.instant);
    // The offset lookup for a local time must settle gaps and repeats the same way as the
    // conversion to an instant, so both are checked against one row.
    EXPECT_EQ(GetUtcOffsetMinutesForLocalTime(c.local), c.minutes);
  }
  int64_t instant = 0;
  // The date is checked before the zone rules matter: February 2024 has 29 days, so the 30th is
  // refused and not carried into March.
  EXPECT_FALSE(LocalTimeToUnixSeconds(Fields(2024, 2, 30), &instant));
}

TEST(TimeZone, InstantToLocalTime) {
  ScopedZone zone("America/St_Johns");
  SYSTEMTIME local{};
  ASSERT_TRUE(UnixSecondsToLocalTime(1719835200, &local));  // 12:00 UTC, NDT -2:30
  EXPECT_EQ(local.wHour, 9);
  EXPECT_EQ(local.wMinute, 30);
  EXPECT_EQ(local.wDay, 1);
}

TEST(TimeZone, ZoneInformationInThePlatformForm) {
  // The biases have the opposite sign to the offsets used elsewhere: UTC is local time plus bias.
  // St John's has bias 210 and offset -210; in summer the daylight bias of -60 is added, which
  // gives 150 and offset -150.
  struct Case {
    const char* zone;
    LONG bias;
    LONG daylightBias;
    SYSTEMTIME standardDate;  // month, weekday, week, hour as the platform stores them
    SYSTEMTIME daylightDate;
    bool yearly;
  };
  // Builds a yearly rule: year 0 marks it as repeating, `wDayOfWeek` 0 is Sunday, and `wDay`
  // counts weeks, with 5 for the last one. `rule(10, 5, 3)` is the last Sunday of October at
  // 03:00, read on the clock in force before the change.
  auto rule = [](WORD month, WORD week, WORD hour) {
    SYSTEMTIME t{};
    t.wMonth = month;
    t.wDayOfWeek = 0;
    t.wDay = week;
    t.wHour = hour;
    return t;
  };
  const Case cases[] = {
      {"Europe/Berlin", -60, -60, rule(10, 5, 3), rule(3, 5, 2), true},
      {"America/St_Johns", 210, -60, rule(11, 1, 2), rule(3, 2, 2), true},
      {"Australia/Sydney", -600, -60, rule(4, 1, 3), rule(10, 1, 2), true},
      // The tz data keeps Irish winter time as a negative saving; shown the usual way round.
      {"Europe/Dublin", 0, -60, rule(10, 5, 2), rule(3, 5, 1), true},
      {"Asia/Kolkata", -330, 0, SYSTEMTIME{}, SYSTEMTIME{}, false},
      {"UTC", 0, 0, SYSTEMTIME{}, SYSTEMTIME{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedZone zone(c.zone);
    TIME_ZONE_INFORMATION info;
    DWORD id = GetTimeZoneInformation(&info);
    EXPECT_EQ(info.Bias, c.bias);
    EXPECT_EQ(info.StandardBias, 0);
    EXPECT_EQ(info.DaylightBias, c.daylightBias);
    // Runs the same field checks on both change dates. For zones without daylight time both are
    // expected to be all zero, month included, which marks them as having no change.
    for (auto [got, want] : {std::pair{info.StandardDate, c.standardDate},
                             std::pair{info.DaylightDate, c.daylightDate}}) {
      EXPECT_EQ(got.wYear, 0);
      EXPECT_EQ(got.wMonth, want.wMonth);
      EXPECT_EQ(got.wDayOfWeek, want.wDayOfWeek);
      EXPECT_EQ(got.wDay, want.wDay);
      EXPECT_EQ(got.wHour, want.wHour);
      EXPECT_EQ(got.wMinute, 0);
    }
    // Without yearly changes there is neither standard nor daylight time to report, so the id is
    // the unknown one and the check against the current date is skipped.
    if (!c.yearly) {
      EXPECT_EQ(id, TIME_ZONE_ID_UNKNOWN);
      continue;
    }
    // The id depends on the day the test runs, so the expectation is worked out from the current
    // offset. In Berlin -(-60 + -60) is 120; if that is the offset now, daylight time is in force.
    const bool daylightNow = GetUtcOffsetMinutes(std::time(nullptr)) == -(c.bias + c.daylightBias);
    EXPECT_EQ(id, daylightNow ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD);
  }
  {
    ScopedZone zone("Europe/Berlin");
    TIME_ZONE_INFORMATION info;
    GetTimeZoneInformation(&info);
    EXPECT_EQ(std::u16string(info.StandardName), u"CET");
    EXPECT_EQ(std::u16string(info.DaylightName), u"CEST");
  }
  SetLastError(0);
  EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(TimeZone, ZoneInformationForRulesOutsideTheWeekdayForm) {
  {
    // "M3.4.4/26": 02:00 on the Friday before the last Sunday of March; stated as this
    // year's date, the instant at which the offset changes.
    ScopedZone zone("Asia/Jerusalem");
    TIME_ZONE_INFORMATION info;
    GetTimeZoneInformation(&info);
    // A date with a year in it holds for that year alone, so the expected year has to come from
    // the clock, in the zone under test.
    SYSTEMTIME today{};
    GetLocalTime(&today);
    EXPECT_EQ(info.DaylightDate.wYear, today.wYear);
    EXPECT_EQ(info.DaylightDate.wMonth, 3);
    EXPECT_EQ(info.DaylightDate.wDayOfWeek, 5);
    EXPECT_EQ(info.DaylightDate.wHour, 2);
    int64_t local = 0;
    ASSERT_TRUE(SystemTimeToUnixSeconds(info.DaylightDate, &local));
    // `local` is the wall-clock time read as if it were UTC; adding the bias makes it a real
    // instant. Here the bias is -120, so 02:00 local becomes 00:00 UTC. The standard bias applies
    // because the clocks are still on standard time at that moment.
    const int64_t change = local + 60 * info.Bias;
    // The two lookups, one second apart, pin the change to the exact second: 120 minutes just
    // before and 180 from the change on.
    EXPECT_EQ(GetUtcOffsetMinutes(change - 1), 120);
    EXPECT_EQ(GetUtcOffsetMinutes(change), 180);
    EXPECT_EQ(info.StandardDate.wYear, 0);  // M10.5.0 fits the form
  }
  {
    ScopedZone zone("EST5EDT,0/0,J365/25");  // daylight time all year
    TIME_ZONE_INFORMATION info;
    // Daylight time starts on 1 January at 00:00 and ends on day 365 at 25:00 daylight time, which
    // is 24:00 standard time and so the next start. The two changes cancel out, and the zone is
    // reported as one fixed offset with bias 240 and no daylight part.
    EXPECT_EQ(GetTimeZoneInformation(&info), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(info.Bias, 240);
    EXPECT_EQ(info.DaylightBias, 0);
    EXPECT_EQ(GetUtcOffsetMinutes(1705320000), -240);
  }
}

TEST(TimeZone, MachineZoneFollowsTheEnvironment) {
  const char* saved = std::getenv("TZ");
  // The text is copied because `setenv` may invalidate the pointer from `getenv`. `saved` is used
  // afterwards just to tell an unset variable from an empty one.
  const std::string previous = saved ? saved : "";
  setenv("TZ", ":Asia/Kolkata", 1);
  // A null name makes the process take its zone from TZ again. The leading colon is not part of
  // the zone's name, as the next check shows.
  ASSERT_TRUE(SetProcessTimeZone(nullptr));
  EXPECT_EQ(GetProcessTimeZoneName(), "Asia/Kolkata");
  EXPECT_EQ(GetUtcOffsetMinutes(0), 330);
  setenv("TZ", "", 1);  // empty: UTC
  ASSERT_TRUE(SetProcessTimeZone(""));
  EXPECT_EQ(GetUtcOffsetMinutes(1719835200), 0);
  // The variable is put back before the last reset, since that call reads it; in the other order
  // the process would keep the zone of this test.
  if (saved) setenv("TZ", previous.c_str(), 1);
  else unsetenv("TZ");
  SetProcessTimeZone(nullptr);
}

TEST(TimeZone, RefusesBadNamesAndKeepsTheZone) {
  ScopedZone zone("Asia/Kolkata");
  // The names cover paths out of the zone directory, absolute paths, unknown zones and a bare
  // directory. "Europe/../Europe/Berlin" would lead to an existing zone if resolved as a path, and
  // is refused all the same.
  for (const char* name : {"../../../etc/passwd", "/etc/localtime", "No/Such_Zone", "Europe/",
                           "Europe/../Europe/Berlin", "x"}) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_FALSE(SetProcessTimeZone(name));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // A refused name leaves the earlier zone in force, both its name and its offsets.
  EXPECT_EQ(GetProcessTimeZoneName(), "Asia/Kolkata");
  EXPECT_EQ(GetUtcOffsetMinutes(0), 330);
}

TEST(TimeZone, ZoneChangesWhileOtherThreadsRead) {
  ScopedZone zone("Europe/Berlin");
  // Both flags are atomic because the readers use them without a lock. They are declared before
  // the threads and outlive them, as every reader is joined below.
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        LONG m = GetUtcOffsetMinutes(1705320000);
        // The instant is in January, so Berlin gives 60 and Kolkata 330. Any other value would
        // mean that a reader saw a mixture of two zones.
        if (m != 60 && m != 330) ++unexpected;
        // The result is not compared; the call is there to read the fuller zone data while it is
        // being replaced.
        TIME_ZONE_INFORMATION info;
        GetTimeZoneInformation(&info);
      }
    });
  }
  // Even rounds set Kolkata and odd ones Berlin, so the last round, 199, leaves Berlin set.
  for (int i = 0; i < 200; ++i) SetProcessTimeZone(i % 2 ? "Europe/Berlin" : "Asia/Kolkata");
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(unexpected, 0);
}

TEST(SystemTime, ConvertsToAndFromUnixSeconds) {
  // `weekday` counts from Sunday as 0, so 1 January 1970, a Thursday, is 4. The input fields carry
  // weekday 0 throughout, and the conversion to seconds must succeed regardless. The second -1 has
  // to land on 23:59:59 of the day before, so negative values are rounded down to the day and not
  // toward zero.
  struct Case {
    SYSTEMTIME fields;
    int64_t seconds;
    WORD weekday;
  };
  const Case cases[] = {
      {Fields(1970, 1, 1), 0, 4},
      {Fields(1969, 12, 31, 23, 59, 59), -1, 3},
      {Fields(2000, 2, 29, 12, 34, 56), 951827696, 2},
      {Fields(1601, 1, 1), -11644473600, 1},
      {Fields(9999, 12, 31, 23, 59, 59), 253402300799, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    int64_t seconds = 0;
    ASSERT_TRUE(SystemTimeToUnixSeconds(c.fields, &seconds));
    EXPECT_EQ(seconds, c.seconds);
    SYSTEMTIME back{};
    ASSERT_TRUE(UnixSecondsToSystemTime(c.seconds, &back));
    EXPECT_EQ(back.wYear, c.fields.wYear);
    EXPECT_EQ(back.wMonth, c.fields.wMonth);
    EXPECT_EQ(back.wDay, c.fields.wDay);
    EXPECT_EQ(back.wHour, c.fields.wHour);
    EXPECT_EQ(back.wSecond, c.fields.wSecond);
    EXPECT_EQ(back.wDayOfWeek, c.weekday);
  }
  int64_t seconds = 0;
  // Each entry breaks one limit: 29 February in a common year, month 13, day 0, hour 24 and minute
  // 60. None of them is carried into the next unit.
  for (const SYSTEMTIME& bad : {Fields(2001, 2, 29), Fields(2000, 13, 1), Fields(2000, 1, 0),
                                Fields(2000, 1, 1, 24), Fields(2000, 1, 1, 0, 60)})
    EXPECT_FALSE(SystemTimeToUnixSeconds(bad, &seconds));
}

TEST(SystemTime, CurrentTimes) {
  ScopedZone zone("Asia/Kolkata");
  SYSTEMTIME utc{}, local{};
  // Taken before the two readings, so it is a lower bound for them; the upper bounds leave five
  // seconds for a slow machine.
  const int64_t before = std::time(nullptr);
  GetSystemTime(&utc);
  GetLocalTime(&local);
  int64_t utcSeconds = 0, localSeconds = 0;
  ASSERT_TRUE(SystemTimeToUnixSeconds(utc, &utcSeconds));
  ASSERT_TRUE(SystemTimeToUnixSeconds(local, &localSeconds));
  EXPECT_GE(utcSeconds, before);
  EXPECT_LE(utcSeconds, before + 5);
  // Both readings are turned into seconds as if they were UTC, so their difference is the zone's
  // offset: 330 * 60 = 19800 seconds, give or take the time between the two calls.
  EXPECT_NEAR(static_cast<double>(localSeconds - utcSeconds), 330 * 60, 5);
  EXPECT_LT(utc.wMilliseconds, 1000);
}

}  // namespace
