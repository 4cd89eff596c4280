// The nested parse of a stored field value on its first read. The parser pool and the grammar
// sink arrive with the message loader; until then no stored value parses, so every reader
// keeps and converts the raw text, as it does for a value the grammar rejects.
#include "model/CMimeDecoder.h"

bool CMimeDecoder::ParseFieldValue(const char* /*name*/, CHeaderValue& /*target*/,
                                   BOOL /*noFallback*/, const char* /*separator*/) {
  return false;
}
