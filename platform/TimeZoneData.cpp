// Reading zone files (RFC 8536: TZif versions 1 to 4; leap-second records are skipped) and
// the offset queries on the table and its closing rule.
#include "platform/TimeZoneData.h"

#include <algorithm>
#include <climits>

#include "platform/CivilTime.h"

namespace tvplatform {
namespace {

using namespace civil;

// A cursor over the file's bytes. A read that asks for more than is left fails without moving, so
// m_pos stays within the size and the subtraction in the checks cannot wrap below zero.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}
  bool Skip(uint64_t n) {
    if (n > m_bytes.size() - m_pos) return false;
    m_pos += static_cast<size_t>(n);
    return true;
  }
  bool Bytes(size_t n, std::string_view& out) {
    if (n > m_bytes.size() - m_pos) return false;
    out = m_bytes.substr(m_pos, n);
    m_pos += n;
    return true;
  }
  // Numbers are stored with the most significant byte first: the bytes 01 02 give 258.
  bool Unsigned(size_t width, uint64_t& out) {
    std::string_view raw;
    if (!Bytes(width, raw)) return false;
    out = 0;
    for (char c : raw) out = (out << 8) | static_cast<unsigned char>(c);
    return true;
  }
  bool Signed(size_t width, int64_t& out) {
    uint64_t raw;
    if (!Unsigned(width, raw)) return false;
    // A 4-byte value must pass through int32_t to keep its sign: FFFFFFFF becomes -1 and not
    // 4294967295.
    if (width == 4) out = static_cast<int32_t>(static_cast<uint32_t>(raw));
    else out = static_cast<int64_t>(raw);
    return true;
  }
  std::string_view Rest() const { return m_bytes.substr(m_pos); }

 private:
  std::string_view m_bytes;
  size_t m_pos = 0;
};

struct Header {
  char version;
  uint64_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;

  // Byte length of the data block after a header. Each change takes a time and a one-byte type
  // index, each type 6 bytes, each leap record a time and 4 bytes. Two changes, two types and 8
  // name characters with 8-byte times make 16 + 2 + 12 + 8 = 38. The counts are 32-bit values, so
  // the sum fits in 64 bits.
  uint64_t DataSize(uint64_t timeSize) const {
    return timecnt * timeSize + timecnt + typecnt * 6 + charcnt + leapcnt * (timeSize + 4) +
           isstdcnt + isutcnt;
  }
};

bool ReadHeader(ByteReader& in, Header& h) {
  std::string_view magic, version;
  if (!in.Bytes(4, magic) || magic != "TZif" || !in.Bytes(1, version) || !in.Skip(15))
    return false;
  h.version = version[0];
  // The counts are read in the order in which the file stores them, so this list must not be
  // rearranged.
  for (uint64_t* count : {&h.isutcnt, &h.isstdcnt, &h.leapcnt, &h.timecnt, &h.typecnt, &h.charcnt})
    if (!in.Unsigned(4, *count)) return false;
  // At least one type is required because TypeAt falls back on the first; 256 is the limit that a
  // one-byte index can reach.
  return h.typecnt >= 1 && h.typecnt <= 256 && h.charcnt >= 1;
}

}  // namespace

std::shared_ptr<const TimeZoneData> TimeZoneData::FromTzif(std::string_view bytes) {
  ByteReader in(bytes);
  Header h{};
  if (!ReadHeader(in, h)) return nullptr;
  size_t timeSize = 4;
  if (h.version >= '2') {
    // The 64-bit block follows the 32-bit one and supersedes it.
    if (!in.Skip(h.DataSize(4)) || !ReadHeader(in, h)) return nullptr;
    timeSize = 8;
  }
  // Comparing the announced size with what is left, before the loops, keeps a false count from
  // growing the vectors.
  if (h.DataSize(timeSize) > in.Rest().size()) return nullptr;

  auto zone = std::make_shared<TimeZoneData>();
  for (uint64_t i = 0; i < h.timecnt; ++i) {
    int64_t t;
    // Times must strictly increase, because TypeAt and TransitionsBetween search them by
    // bisection.
    if (!in.Signed(timeSize, t) || (!zone->m_times.empty() && t <= zone->m_times.back()))
      return nullptr;
    zone->m_times.push_back(t);
  }
  for (uint64_t i = 0; i < h.timecnt; ++i) {
    uint64_t index;
    // Checking the index here lets the queries use it on m_types without a test.
    if (!in.Unsigned(1, index) || index >= h.typecnt) return nullptr;
    zone->m_typeIndex.push_back(static_cast<uint8_t>(index));
  }
  // The name table follows the types in the file, so the name positions are kept until it has been
  // read.
  std::vector<uint64_t> nameIndex;
  for (uint64_t i = 0; i < h.typecnt; ++i) {
    int64_t offset;
    uint64_t dst, name;
    if (!in.Signed(4, offset) || !in.Unsigned(1, dst) || !in.Unsigned(1, name) ||
        name >= h.charcnt || offset < -25 * 3600 || offset > 26 * 3600)
      return nullptr;
    zone->m_types.push_back({static_cast<int32_t>(offset), dst != 0, {}});
    nameIndex.push_back(name);
  }
  std::string_view names;
  if (!in.Bytes(static_cast<size_t>(h.charcnt), names)) return nullptr;
  for (size_t i = 0; i < zone->m_types.size(); ++i) {
    // A position may point anywhere into the table, and the name runs to the next zero byte: in
    // "LMT", zero, "CET", zero, position 4 gives "CET".
    std::string_view name = names.substr(nameIndex[i]);
    zone->m_types[i].abbreviation.assign(name.substr(0, name.find('\0')));
  }
  if (!in.Skip(h.leapcnt * (timeSize + 4) + h.isstdcnt + h.isutcnt)) return nullptr;

  std::string_view footer = in.Rest();
  if (timeSize == 8 && footer.size() >= 2 && footer[0] == '\n') {
    // The rule stands between two newlines. If the second is missing, the rest of the file is
    // taken. A rule that does not parse leaves m_rule empty, and the zone still works from its
    // table.
    footer = footer.substr(1, footer.find('\n', 1) - 1);
    if (!footer.empty()) zone->m_rule = PosixTzRule::Parse(footer);
  }
  return zone;
}

// With no table times, RuleApplies holds for all instants and the rule gives each answer. The
// single type keeps m_types from being empty.
std::shared_ptr<const TimeZoneData> TimeZoneData::FromRule(const PosixTzRule& rule) {
  auto zone = std::make_shared<TimeZoneData>();
  zone->m_types.push_back({rule.StandardOffset(), false, rule.StandardName()});
  zone->m_rule = rule;
  return zone;
}

std::shared_ptr<const TimeZoneData> TimeZoneData::Utc() {
  return FromRule(*PosixTzRule::Parse("UTC0"));
}

bool TimeZoneData::RuleApplies(int64_t utc) const {
  return m_rule && (m_times.empty() || utc >= m_times.back());
}

TimeZoneData::Type TimeZoneData::TypeAt(int64_t utc) const {
  if (RuleApplies(utc)) {
    bool dst = m_rule->IsDaylightAt(utc);
    return {m_rule->OffsetAt(utc), dst, dst ? m_rule->DaylightName() : m_rule->StandardName()};
  }
  if (m_times.empty() || utc < m_times.front()) return m_types.front();
  // upper_bound finds the first change after utc, so the one before it is in force. With changes
  // at 100 and 200, utc 150 gives index 0; a change takes effect at its own second.
  size_t index = static_cast<size_t>(std::upper_bound(m_times.begin(), m_times.end(), utc) -
                                     m_times.begin()) - 1;
  return m_types[m_typeIndex[index]];
}

int32_t TimeZoneData::OffsetAt(int64_t utc) const { return TypeAt(utc).offset; }
bool TimeZoneData::IsDaylightAt(int64_t utc) const { return TypeAt(utc).dst; }
std::string TimeZoneData::AbbreviationAt(int64_t utc) const { return TypeAt(utc).abbreviation; }

std::vector<TimeZoneData::Transition> TimeZoneData::TransitionsBetween(int64_t from,
                                                                       int64_t to) const {
  std::vector<Transition> out;
  auto first = std::lower_bound(m_times.begin(), m_times.end(), from);
  for (auto it = first; it != m_times.end() && *it < to; ++it) {
    size_t i = static_cast<size_t>(it - m_times.begin());
    int32_t before = i == 0 ? m_types.front().offset : m_types[m_typeIndex[i - 1]].offset;
    int32_t after = m_types[m_typeIndex[i]].offset;
    // Entries that alter just the abbreviation or the daylight flag are left out, since callers
    // need changes of offset.
    if (before != after) out.push_back({*it, before, after});
  }
  if (!m_rule || !m_rule->HasDaylight() || m_rule->IsPermanentDaylight()) return out;
  const int32_t standard = m_rule->StandardOffset(), daylight = m_rule->DaylightOffset();
  // One year is added on each side because a change near New Year can fall in a neighbouring year
  // in UTC. The range test below drops the surplus.
  const int64_t firstYear = CivilFromDays(FloorDiv(from, kSecondsPerDay)).year - 1;
  const int64_t lastYear = CivilFromDays(FloorDiv(to, kSecondsPerDay)).year + 1;
  const size_t tableEnd = out.size();
  for (int64_t year = firstYear; year <= lastYear; ++year) {
    for (const Transition& t : {Transition{m_rule->DaylightStartUtc(year), standard, daylight},
                                Transition{m_rule->DaylightEndUtc(year), daylight, standard}}) {
      // The rule takes over strictly after the last table entry, so a change present in both is
      // not listed twice.
      if (t.at >= from && t.at < to && (m_times.empty() || t.at > m_times.back()))
        out.push_back(t);
    }
  }
  // The table part is already in order. The rule part may not be, since south of the equator
  // daylight time ends earlier in the year than it starts.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(tableEnd), out.end(),
            [](const Transition& a, const Transition& b) { return a.at < b.at; });
  return out;
}

// Tries the offset of each stretch between changes and accepts the instant that falls inside its
// own stretch. In a gap none fits: with a change at 3600 from offset 0 to 3600, local 5400 gives
// 5400 (too late for the first stretch) and 1800 (too early for the second). The gap loop then
// returns 5400 - 0 = 5400.
int64_t TimeZoneData::LocalToUtc(int64_t local) const {
  // Offsets never reach two days, so every candidate instant lies in this window.
  const int64_t window = 2 * kSecondsPerDay;
  const std::vector<Transition> changes = TransitionsBetween(local - window, local + window);
  int64_t segmentStart = INT64_MIN;
  int32_t offset = OffsetAt(local - window);
  for (size_t i = 0; i <= changes.size(); ++i) {
    const int64_t segmentEnd = i < changes.size() ? changes[i].at : INT64_MAX;
    const int64_t candidate = local - offset;
    // Stretches are visited in time order, so a repeated local time returns its first occurrence.
    // With a change at 3600 from offset 3600 to 0, local 5400 gives 1800, which lies before the
    // change.
    if (candidate >= segmentStart && candidate < segmentEnd) return candidate;  // earliest
    if (i < changes.size()) {
      segmentStart = segmentEnd;
      offset = changes[i].after;
    }
  }
  // In a gap: the offset in force before it.
  for (const Transition& t : changes)
    if (local >= t.at + t.before && local < t.at + t.after) return local - t.before;
  return local - OffsetAt(local);
}

}  // namespace tvplatform
