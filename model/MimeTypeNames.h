// The texts of the numeric content-type and transfer-encoding codes of a body view, shared by
// the writer and by hosts that show a part's type.
#pragma once

#include <vector>

// Major type codes 0 to 6.
inline const char* const kMajorTypeNames[] = {"multipart", "text",  "image", "application",
                                              "audio",     "video", "message"};
// Subtype codes count within their major type.
inline const std::vector<std::vector<const char*>> kMinorTypeNames = {
    {"mixed", "parallel", "digest", "alternative"},
    {"plain", "html"},
    {"gif", "jpeg"},
    {"octet-stream", "postscript"},
    {"basic"},
    {"mpeg"},
    {"rfc822", "partial", "external-body"}};
// Transfer-encoding codes 0 to 4.
inline const char* const kEncodingNames[] = {"7bit", "quoted-printable", "base64", "8bit",
                                             "binary"};
