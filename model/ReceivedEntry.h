// One Received line of a decoder: its keyword clauses and its date. Entries live in a list
// whose nodes stay in place, so a line view can point at an entry while others come and go.
#pragma once

#include <list>

#include "model/CHeaderValue.h"

struct ReceivedEntry {
  // A Map from "from", "by", "via", "with", "id", "for" to text; None while the line is raw.
  CHeaderValue parameters;
  // DateTime, the Text "<no date>", or the raw line text as a Stream until it is parsed.
  CHeaderValue date;
};

using ReceivedEntryList = std::list<ReceivedEntry>;
