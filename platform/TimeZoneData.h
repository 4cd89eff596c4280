// One time zone as the tz database describes it: the table of past changes from a zone file
// (TZif) and the POSIX rule that continues it. Immutable once loaded, so threads share it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PosixTzRule.h"

namespace tvplatform {

class TimeZoneData {
 public:
  struct Transition {
    int64_t at;      // UTC seconds since 1970
    int32_t before;  // offsets east of UTC in seconds
    int32_t after;
  };

  // The content of a zone file; null when it is not a well-formed TZif file.
  static std::shared_ptr<const TimeZoneData> FromTzif(std::string_view bytes);
  static std::shared_ptr<const TimeZoneData> FromRule(const PosixTzRule& rule);
  static std::shared_ptr<const TimeZoneData> Utc();

  int32_t OffsetAt(int64_t utc) const;
  bool IsDaylightAt(int64_t utc) const;
  std::string AbbreviationAt(int64_t utc) const;
  // The rule for times after the table, when the file has one.
  const PosixTzRule* Rule() const { return m_rule ? &*m_rule : nullptr; }

  // Changes of offset with from <= at < to, in time order.
  std::vector<Transition> TransitionsBetween(int64_t from, int64_t to) const;

  // Local seconds (the local calendar time counted as if it were UTC) to a UTC instant. A
  // local time that a change skips takes the offset in force before the change; one that
  // occurs twice takes its earlier occurrence.
  int64_t LocalToUtc(int64_t local) const;

 private:
  struct Type {
    int32_t offset;
    bool dst;
    std::string abbreviation;
  };
  Type TypeAt(int64_t utc) const;
  bool RuleApplies(int64_t utc) const;

  std::vector<int64_t> m_times;
  std::vector<uint8_t> m_typeIndex;
  std::vector<Type> m_types;
  std::optional<PosixTzRule> m_rule;
};

}  // namespace tvplatform
