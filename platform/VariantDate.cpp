// OLE Automation dates: days since 1899-12-30 as a double, the fraction being the time of day
// (for a negative date it counts forward from the start of its day), to and from calendar
// fields and the invariant US English texts. Years 100 to 9999, one-second resolution.
#include <cmath>
#include <cstdio>

#include "platform/Variant.h"
#include "platform/VariantInternal.h"

namespace {

// Converts between DATE doubles, SYSTEMTIME fields and text by way of whole day numbers. Going
// out, FormatDate calls VariantTimeToSystemTime, which has Split round to a day and a second
// before CivilFromDays finds the calendar date. Coming in, ParseDate fills a SYSTEMTIME through a
// DateScanner and leaves the range checks on day, month and year to SystemTimeToVariantTime. Both
// directions shift by kEpoch, since the calendar arithmetic counts from 1970 and a DATE from 1899.
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to a proleptic Gregorian date (era arithmetic, valid for any year).
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // its year and shifts no later month. For 1970-01-01 this gives year 1969, era 4, yoe 369, doy
  // 306 and doe 135080, and the result is 0.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

constexpr int64_t kEpoch = DaysFromCivil(1899, 12, 30);
static_assert(kEpoch == -25569);

bool IsLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// The calendar day (days from 1899-12-30) and the second of that day, rounded to the second.
bool Split(DATE date, int64_t& day, int64_t& second) {
  // Written as a negated range so that NaN fails too, and tested before the cast, which is
  // undefined for values that do not fit. The bounds are slightly loose; VariantTimeToSystemTime
  // makes the exact year check.
  if (!(date > -657436.0 && date < 2958467.0)) return false;
  double whole = std::trunc(date);
  day = static_cast<int64_t>(whole);
  second = std::llround(std::fabs(date - whole) * kSecondsPerDay);
  // Rounding can reach 86400, which is midnight of the next day. This holds for negative dates
  // too, as their time also runs forward: -1.9999999 becomes day 0, second 0.
  if (second >= kSecondsPerDay) {
    second -= kSecondsPerDay;
    ++day;
  }
  return true;
}

}  // namespace

INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* out) {
  if (!st || !out) return FALSE;
  int y = st->wYear, m = st->wMonth, d = st->wDay;
  // The month is checked before DaysInMonth uses it as an array index.
  if (y < kMinYear || y > kMaxYear || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
    return FALSE;
  if (st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59) return FALSE;
  int64_t day = DaysFromCivil(y, m, d) - kEpoch;
  // The fraction is a magnitude, so before day 0 it is subtracted: 1899-12-29 06:00 is day -1 and
  // time 0.25, giving -1.25.
  double time = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / kSecondsPerDay;
  *out = day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
  return TRUE;
}

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* out) {
  if (!out) return FALSE;
  int64_t day, second;
  if (!Split(date, day, second)) return FALSE;
  int64_t y;
  int m, d;
  CivilFromDays(day + kEpoch, y, m, d);
  // Rounding up late on 9999-12-31 can carry into year 10000, which is refused here before out is
  // written.
  if (y < kMinYear || y > kMaxYear) return FALSE;
  out->wYear = static_cast<WORD>(y);
  out->wMonth = static_cast<WORD>(m);
  out->wDay = static_cast<WORD>(d);
  // 1899-12-30 was a Saturday.
  out->wDayOfWeek = static_cast<WORD>(((day % 7) + 7 + 6) % 7);
  out->wHour = static_cast<WORD>(second / 3600);
  out->wMinute = static_cast<WORD>(second / 60 % 60);
  out->wSecond = static_cast<WORD>(second % 60);
  out->wMilliseconds = 0;
  return TRUE;
}

namespace tvplatform::variant {

bool FormatDate(DATE date, std::u16string& out) {
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(date, &st)) return false;
  bool dayZero = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
  bool midnight = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
  char text[48] = "";
  int n = 0;
  // The year is padded to four digits so that ParseDate does not window it: year 100 prints as
  // 0100.
  if (!dayZero) n = std::snprintf(text, sizeof text, "%d/%d/%04d", st.wMonth, st.wDay, st.wYear);
  if (dayZero || !midnight) {
    int hour = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    std::snprintf(text + n, sizeof text - n, "%s%d:%02d:%02d %s", dayZero ? "" : " ", hour,
                  st.wMinute, st.wSecond, st.wHour < 12 ? "AM" : "PM");
  }
  out.assign(text, text + std::char_traits<char>::length(text));
  return true;
}

namespace {

class DateScanner {
 public:
  explicit DateScanner(std::u16string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  char16_t Peek() const { return AtEnd() ? u'\0' : text_[pos_]; }
  size_t Position() const { return pos_; }
  void Rewind(size_t pos) { pos_ = pos; }

  // Returns the number of spaces skipped.
  size_t SkipSpaces() {
    size_t start = pos_;
    while (!AtEnd() && (Peek() == u' ' || Peek() == u'\t')) ++pos_;
    return pos_ - start;
  }
  bool Take(char16_t c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // 1 to maxDigits decimal digits; digits receives how many were read.
  bool Number(int& value, int maxDigits, int* digits = nullptr) {
    int count = 0;
    value = 0;
    while (!AtEnd() && count < maxDigits && Peek() >= u'0' && Peek() <= u'9') {
      value = value * 10 + (text_[pos_++] - u'0');
      ++count;
    }
    if (digits) *digits = count;
    // A digit left over after maxDigits is a failure, so "123" is not read as 12 followed by 3.
    // The digits read stay consumed even then.
    return count > 0 && !(Peek() >= u'0' && Peek() <= u'9');
  }
  // "AM" or "PM" in any case; half receives 0 for none, 1 for AM, 2 for PM.
  void Meridiem(int& half) {
    half = 0;
    if (pos_ + 2 > text_.size()) return;
    char16_t a = text_[pos_] | 0x20, b = text_[pos_ + 1] | 0x20;
    if ((a != u'a' && a != u'p') || b != u'm') return;
    half = a == u'a' ? 1 : 2;
    pos_ += 2;
  }

 private:
  std::u16string_view text_;
  size_t pos_ = 0;
};

// "h:mm[:ss][ AM|PM]"
bool ParseTime(DateScanner& s, SYSTEMTIME& st) {
  int hour, minute, second = 0, half;
  if (!s.Number(hour, 2) || !s.Take(u':') || !s.Number(minute, 2)) return false;
  if (s.Take(u':') && !s.Number(second, 2)) return false;
  s.SkipSpaces();
  s.Meridiem(half);
  if (half != 0) {
    if (hour < 1 || hour > 12) return false;
    // Hour 12 wraps to 0 first, so 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
    hour = hour % 12 + (half == 2 ? 12 : 0);
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  return true;
}

int WindowedYear(int year, int digits) {
  // The number of digits decides, not the value: "29" becomes 2029 and "30" becomes 1930, but
  // "0029" stays 29 and is later refused as out of range.
  if (digits > 2) return year;
  return year < 30 ? 2000 + year : 1900 + year;
}

bool ParseCalendarDate(DateScanner& s, SYSTEMTIME& st) {
  int first, second, third, digits;
  if (!s.Number(first, 4, &digits)) return false;
  if (digits == 4 && s.Take(u'-')) {  // YYYY-MM-DD
    if (!s.Number(second, 2) || !s.Take(u'-') || !s.Number(third, 2)) return false;
    st.wYear = static_cast<WORD>(first);
    st.wMonth = static_cast<WORD>(second);
    st.wDay = static_cast<WORD>(third);
    return true;
  }
  if (digits > 2 || !s.Take(u'/')) return false;  // M/D/Y
  if (!s.Number(second, 2) || !s.Take(u'/') || !s.Number(third, 4, &digits)) return false;
  st.wMonth = static_cast<WORD>(first);
  st.wDay = static_cast<WORD>(second);
  st.wYear = static_cast<WORD>(WindowedYear(third, digits));
  return true;
}

}  // namespace

bool ParseDate(std::u16string_view text, DATE& out) {
  DateScanner s(text);
  // Day zero is the default date, so a time alone yields just its fraction: "6:00" gives 0.25.
  SYSTEMTIME st{1899, 12, 0, 30, 0, 0, 0, 0};
  s.SkipSpaces();
  size_t start = s.Position();
  if (ParseCalendarDate(s, st)) {
    bool separated = s.SkipSpaces() > 0 || s.Take(u'T');
    if (!s.AtEnd() && (!separated || !ParseTime(s, st))) return false;
  } else {
    // The failed date attempt may have consumed digits, such as the "10" of "10:30", so the time
    // is read from the start again.
    s.Rewind(start);
    st = SYSTEMTIME{1899, 12, 0, 30, 0, 0, 0, 0};
    if (!ParseTime(s, st)) return false;
  }
  s.SkipSpaces();
  return s.AtEnd() && SystemTimeToVariantTime(&st, &out);
}

}  // namespace tvplatform::variant
