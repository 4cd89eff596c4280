// The process-wide zone (loaded on first use from the machine's setting, replaceable at any
// time) and the Win32 time calls over it. Readers take a reference to the immutable zone data
// under a short lock and compute without it.
#include "platform/TimeZone.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include "platform/CivilTime.h"
#include "platform/Handle.h"
#include "platform/TimeZoneData.h"

using namespace tvplatform;
using namespace tvplatform::civil;

namespace {

// One MiB, compared with the size from stat before any content is read into memory.
constexpr size_t kMaxZoneFileSize = 1 << 20;

// The data and the name it was requested by travel together, so one assignment under the lock
// replaces both and they cannot disagree.
struct LoadedZone {
  std::shared_ptr<const TimeZoneData> data;
  std::string name;
};

// A tz name stays inside the zone folder: no absolute path, no "." or ".." parts.
bool IsSafeZoneName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '/') return false;
  size_t partStart = 0;
  // The loop runs one step past the end so that the last part is checked like those before a
  // slash: "Europe/" ends in an empty part and is refused. The size test has to come before
  // name[i] is read.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      std::string_view part = name.substr(partStart, i - partStart);
      if (part.empty() || part == "." || part == "..") return false;
      partStart = i + 1;
      continue;
    }
    char c = name[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '+' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string ZoneInfoDir() {
  const char* dir = std::getenv("TZDIR");
  return dir && *dir ? dir : "/usr/share/zoneinfo";
}

// Null means that the path gave no usable zone. stat follows symbolic links, so a linked
// /etc/localtime counts as the regular file behind it, while a folder of zones such as "Europe" is
// refused.
std::shared_ptr<const TimeZoneData> LoadFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<size_t>(st.st_size) > kMaxZoneFileSize)
    return nullptr;
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return TimeZoneData::FromTzif(bytes.str());
}

// A file is tried before a rule, so "EST5EDT", which can be either, takes the file's table of past
// changes when the folder has one. A rule with commas, such as "EST5EDT,M3.2.0,M11.1.0", fails the
// name check and goes straight to the parser.
std::optional<LoadedZone> LoadByName(std::string_view name) {
  if (IsSafeZoneName(name)) {
    if (auto zone = LoadFile(ZoneInfoDir() + "/" + std::string(name)))
      return LoadedZone{zone, std::string(name)};
  }
  if (auto rule = PosixTzRule::Parse(name)) return LoadedZone{TimeZoneData::FromRule(*rule), std::string(name)};
  return std::nullopt;
}

// The tz name that /etc/localtime links to, when it does.
std::string LocalTimeName() {
  char target[512];
  // readlink writes no terminator, so the length comes from n. It returns -1 when the path is not
  // a link, which leads to the plain name "localtime".
  ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
  if (n <= 0) return "localtime";
  std::string path(target, static_cast<size_t>(n));
  // The name is what follows the last "zoneinfo/", nine characters long:
  // "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin".
  size_t at = path.rfind("zoneinfo/");
  return at == std::string::npos ? "localtime" : path.substr(at + 9);
}

LoadedZone UtcZone() { return {TimeZoneData::Utc(), "UTC"}; }

// An unset TZ and an empty one differ: unset reads /etc/localtime, empty means UTC. An absolute
// path, which LoadByName would refuse, is loaded directly. Each failed load ends in UTC, so
// callers get a zone in every case.
LoadedZone LoadMachineZone() {
  const char* tz = std::getenv("TZ");
  if (!tz) {
    if (auto zone = LoadFile("/etc/localtime")) return {zone, LocalTimeName()};
    return UtcZone();
  }
  std::string_view value = tz;
  if (!value.empty() && value.front() == ':') value.remove_prefix(1);
  if (value.empty()) return UtcZone();
  if (value.front() == '/') {
    if (auto zone = LoadFile(std::string(value))) return {zone, std::string(value)};
    return UtcZone();
  }
  if (auto zone = LoadByName(value)) return *zone;
  return UtcZone();
}

// The mutex guards the lazy first load as well as later replacement. Data returns its own
// shared_ptr, so a reader's zone stays alive and unchanged even if Set swaps in another one
// meanwhile.
class ProcessZone {
 public:
  std::shared_ptr<const TimeZoneData> Data() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Current().data;
  }
  std::string Name() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Current().name;
  }
  void Set(LoadedZone zone) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_zone = std::move(zone);
  }

 private:
  // Call this with m_mutex held, and copy what is needed before releasing it: the reference points
  // into m_zone, which Set overwrites.
  const LoadedZone& Current() {
    if (!m_zone) m_zone = LoadMachineZone();
    return *m_zone;
  }
  std::mutex m_mutex;
  std::optional<LoadedZone> m_zone;
};

// Never destroyed, so that dates still work in other objects' static destructors.
ProcessZone& Zone() {
  static auto* zone = new ProcessZone;
  return *zone;
}

// The month range is tested first, so DaysInMonth is called with a month from 1 to 12. A leap
// second (wSecond 60) is refused.
bool FieldsValid(const SYSTEMTIME& t) {
  return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 &&
         t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Counts the fields as if they were UTC, without checking them; the callers run FieldsValid first.
// For a local time the result is the "local seconds" that LocalToUtc expects.
int64_t FieldsToSeconds(const SYSTEMTIME& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * kSecondsPerDay + t.wHour * 3600 +
         t.wMinute * 60 + t.wSecond;
}

BOOL SecondsToFields(int64_t seconds, SYSTEMTIME* out) {
  if (!out) return FALSE;
  // Rounding down keeps rest between 0 and 86399 for instants before 1970 too: -1 gives day -1 and
  // rest 86399, which is 23:59:59 on 31 December 1969.
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t rest = seconds - days * kSecondsPerDay;
  const CivilDate date = CivilFromDays(days);
  // The range is checked before the first write, so a FALSE result leaves *out as it was.
  if (date.year < 1 || date.year > 30827) return FALSE;
  out->wYear = static_cast<WORD>(date.year);
  out->wMonth = static_cast<WORD>(date.month);
  out->wDay = static_cast<WORD>(date.day);
  out->wDayOfWeek = static_cast<WORD>(WeekdayFromDays(days));
  out->wHour = static_cast<WORD>(rest / 3600);
  out->wMinute = static_cast<WORD>(rest / 60 % 60);
  out->wSecond = static_cast<WORD>(rest % 60);
  out->wMilliseconds = 0;
  return TRUE;
}

// Longer names are cut to 31 characters to leave room for the terminator. Going through unsigned
// char keeps a byte above 0x7F from being sign-extended into a wrong code unit.
void CopyName(const std::string& name, WCHAR (&out)[32]) {
  size_t n = std::min<size_t>(name.size(), 31);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(name[i]);
  out[n] = 0;
}

// A yearly change in the platform's form: "week w (5 = last) weekday d of month m" with wYear
// 0. A change the form cannot state (a day-of-year rule, or a time of day outside 0-24 h such
// as "the Friday before the last Sunday") gives this year's date with wYear set.
SYSTEMTIME ChangeToSystemTime(const PosixTzRule::Change& change, int64_t year) {
  SYSTEMTIME st{};
  // A time of exactly 24:00 takes this branch as well, because wHour ends at 23.
  if (change.form != PosixTzRule::Change::Form::MonthWeekDay || change.time < 0 ||
      change.time >= kSecondsPerDay) {
    SecondsToFields(PosixTzRule::LocalSecondsOf(change, year), &st);
    return st;
  }
  st.wMonth = static_cast<WORD>(change.month);
  st.wDay = static_cast<WORD>(change.week);
  st.wDayOfWeek = static_cast<WORD>(change.weekday);
  st.wHour = static_cast<WORD>(change.time / 3600);
  st.wMinute = static_cast<WORD>(change.time / 60 % 60);
  st.wSecond = static_cast<WORD>(change.time % 60);
  return st;
}

int64_t NowSeconds(WORD* milliseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (milliseconds) *milliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
  return static_cast<int64_t>(ts.tv_sec);
}

}  // namespace

BOOL SetProcessTimeZone(LPCSTR name) {
  if (!name || !*name) {
    Zone().Set(LoadMachineZone());
    return TRUE;
  }
  // The lookup finishes before Set takes the lock, so readers do not wait for file access and a
  // failed lookup changes nothing.
  std::optional<LoadedZone> zone = LoadByName(name);
  if (!zone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Zone().Set(std::move(*zone));
  return TRUE;
}

std::string GetProcessTimeZoneName() { return Zone().Name(); }

LONG GetUtcOffsetMinutes(int64_t unixSeconds) { return Zone().Data()->OffsetAt(unixSeconds) / 60; }

BOOL LocalTimeToUnixSeconds(const SYSTEMTIME& local, int64_t* unixSeconds) {
  if (!unixSeconds || !FieldsValid(local)) return FALSE;
  *unixSeconds = Zone().Data()->LocalToUtc(FieldsToSeconds(local));
  return TRUE;
}

LONG GetUtcOffsetMinutesForLocalTime(const SYSTEMTIME& local) {
  int64_t utc = 0;
  if (!LocalTimeToUnixSeconds(local, &utc)) return 0;
  // Local minus UTC is the offset that LocalToUtc chose: local noon in a zone one hour east is
  // 3600 s ahead of its instant, giving 60.
  return static_cast<LONG>((FieldsToSeconds(local) - utc) / 60);
}

BOOL UnixSecondsToLocalTime(int64_t unixSeconds, SYSTEMTIME* local) {
  return SecondsToFields(unixSeconds + Zone().Data()->OffsetAt(unixSeconds), local);
}

BOOL SystemTimeToUnixSeconds(const SYSTEMTIME& time, int64_t* unixSeconds) {
  if (!unixSeconds || !FieldsValid(time)) return FALSE;
  *unixSeconds = FieldsToSeconds(time);
  return TRUE;
}

BOOL UnixSecondsToSystemTime(int64_t unixSeconds, SYSTEMTIME* time) {
  return SecondsToFields(unixSeconds, time);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  *info = TIME_ZONE_INFORMATION{};
  const std::shared_ptr<const TimeZoneData> zone = Zone().Data();
  const int64_t now = NowSeconds(nullptr);
  const PosixTzRule* rule = zone->Rule();
  // Without a yearly change there is one offset to report, the one in force now. Both names get
  // the current abbreviation, and the dates stay zero from the reset above.
  if (!rule || !rule->HasDaylight() || rule->IsPermanentDaylight()) {
    info->Bias = -zone->OffsetAt(now) / 60;
    CopyName(zone->AbbreviationAt(now), info->StandardName);
    CopyName(zone->AbbreviationAt(now), info->DaylightName);
    return TIME_ZONE_ID_UNKNOWN;
  }
  int32_t standard = rule->StandardOffset(), daylight = rule->DaylightOffset();
  PosixTzRule::Change toDaylight = rule->DaylightStart(), toStandard = rule->DaylightEnd();
  std::string standardName = rule->StandardName(), daylightName = rule->DaylightName();
  // With a standard offset of 3600 and a daylight offset of 0, the swap gives 0 and 3600, hence
  // Bias 0 and DaylightBias -60. Dates and names must be swapped along with the offsets, or each
  // date would announce the opposite change.
  if (daylight < standard) {  // negative saving: the summer offset is the platform's daylight
    std::swap(standard, daylight);
    std::swap(toDaylight, toStandard);
    std::swap(standardName, daylightName);
  }
  // The year is taken from local standard time, since around New Year it can differ from the UTC
  // year.
  const int64_t year = CivilFromDays(FloorDiv(now + standard, kSecondsPerDay)).year;
  info->Bias = -standard / 60;
  info->StandardBias = 0;
  info->DaylightBias = -(daylight - standard) / 60;
  info->StandardDate = ChangeToSystemTime(toStandard, year);
  info->DaylightDate = ChangeToSystemTime(toDaylight, year);
  CopyName(standardName, info->StandardName);
  CopyName(daylightName, info->DaylightName);
  // The offsets are compared because, after a swap, the zone data's own daylight flag would mean
  // the opposite.
  return zone->OffsetAt(now) == daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

void GetSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  WORD ms = 0;
  SecondsToFields(NowSeconds(&ms), time);
  // SecondsToFields sets wMilliseconds to 0, so the real value has to be stored after it.
  time->wMilliseconds = ms;
}

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  WORD ms = 0;
  // Seconds and milliseconds come from one clock reading, so they cannot belong to different
  // instants.
  const int64_t now = NowSeconds(&ms);
  SecondsToFields(now + Zone().Data()->OffsetAt(now), time);
  time->wMilliseconds = ms;
}
