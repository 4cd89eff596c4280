// One Received line of a decoder: its keyword clauses and its date. Entries live in a list
// whose nodes stay in place, so a line view can point at an entry while others come and go.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <utility>

#include "model/CHeaderValue.h"

struct ReceivedEntry {
  ReceivedEntry() = default;
  // A copy or a moved entry is another line: it gets a serial of its own.
  ReceivedEntry(const ReceivedEntry& other) : parameters(other.parameters), date(other.date) {}
  ReceivedEntry(ReceivedEntry&& other) noexcept
      : parameters(std::move(other.parameters)), date(std::move(other.date)) {}
  ReceivedEntry& operator=(const ReceivedEntry& other) {
    parameters = other.parameters;
    date = other.date;
    return *this;
  }
  ReceivedEntry& operator=(ReceivedEntry&& other) noexcept {
    parameters = std::move(other.parameters);
    date = std::move(other.date);
    return *this;
  }

  // A Map from "from", "by", "via", "with", "id", "for" to text; None while the line is raw.
  CHeaderValue parameters;
  // DateTime, the Text "<no date>", or the raw line text as a Stream until it is parsed.
  CHeaderValue date;
  // Tells this line from a later one that the allocator placed at the same address, so a view
  // of a removed line never takes over its successor.
  uint64_t serial = NextSerial();

 private:
  static uint64_t NextSerial() {
    static std::atomic<uint64_t> next{0};
    return ++next;
  }
};

using ReceivedEntryList = std::list<ReceivedEntry>;
