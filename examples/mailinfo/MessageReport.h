// What the viewer reports of a loaded message: its header summary and the tree of its body
// parts, read through the component's IMimeDecoder and IMimeBody interfaces as any client
// would, as one JSON value.
#pragma once

#include <functional>
#include <string>

#include "examples/mailinfo/Json.h"
#include "interface/Tessaravine.h"

namespace mailinfo {

// Called with each single part's number ("1", "2.1", ...) and the bytes its Export wrote;
// false stops the walk.
using PartSink = std::function<bool(const std::string& number, const std::string& bytes)>;

struct ReportResult {
  Json json;
  bool complete = true;  // false when the sink refused a part
};

// The summary of a message; parts are numbered below prefix (empty for a top-level message).
ReportResult DescribeMessage(IMimeDecoder* decoder, const std::string& prefix,
                             const PartSink& sink);

// UTF-16 text of the component as UTF-8 (lone surrogates become U+FFFD).
std::string Utf8(const char16_t* text, size_t length);

}  // namespace mailinfo
