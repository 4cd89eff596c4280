// First-read parses of stored field values: one field is parsed alone, with the message
// grammar, on behalf of the decoder that stores it; an address list that does not parse as a
// whole is split at its commas and each item is parsed as an address of its own.
#pragma once

#include "platform/Stream.h"
#include "platform/Types.h"

class CHeaderValue;
class CMimeDecoder;

// The marker names under which a nested parse reads a value that is no header field.
inline constexpr const char* kMarkerCommaList = "__$$InternalKommaSep$$__";
inline constexpr const char* kMarkerAddress = "__$$InternalAddress$$__";
inline constexpr const char* kMarkerContentType = "__$$InternalCTTYPE$$__";
inline constexpr const char* kMarkerDisposition = "__$$InternalDisposition$$__";
inline constexpr const char* kMarkerUuencode = "__$$InternalUUEncode$$__";

// Parses text as a message into the decoder with the defer flags off and target as the place
// of the result, holding the decoder's mutex; the decoder's flags are as before afterwards.
// The result of the decoder's stream load (S_OK, E_ABORT).
HRESULT ParseInternal(CMimeDecoder& decoder, IStream* text, CHeaderValue& target);

// Parses target's current text as the value of a field called name, the name and value
// separated by separator. True when a parse (or, without noFallback, the comma split) gave
// target its new value; false leaves target as it was.
bool ParseFieldValue(CMimeDecoder& decoder, const char* name, CHeaderValue& target,
                     BOOL noFallback, const char* separator);
