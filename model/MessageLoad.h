// Taking a message into a decoder: from a named file, from a caller's stream object, from a
// stream (which merges into what is stored), and an embedded message into a decoder of its
// own; after a successful load a plain-text body with uuencoded sections becomes a multipart
// message with one attachment per section, and the plug-in sees the decoder.
#pragma once

#include <string>

#include "platform/Dispatch.h"
#include "platform/Stream.h"
#include "platform/Types.h"

class CMimeDecoder;
class IBodyOwner;

// The description of a file that cannot be opened ("%s" is the path).
inline constexpr const char* kFileNotFoundError = "File not found: \"%s\"";

// Each load goes through the decoder's IPersistStream::Load, which parses the stream into the
// decoder without resetting it (ParseStream) and, after a successful parse that is not a
// nested field parse, calls FinishLoad.

// LoadFromFile: resets the header (also when the open fails), opens the regular file for
// reading and loads it. S_OK, E_ABORT (does not parse) or E_FAIL (cannot be opened).
HRESULT LoadMessageFromFile(CMimeDecoder& decoder, BSTR path, VARIANT_BOOL* outcome);

// Load(StreamObject): S_OK always; an object without IStream changes nothing.
HRESULT LoadMessageFromObject(CMimeDecoder& decoder, IDispatch* object, VARIANT_BOOL* outcome);

// What follows a successful load: converts a plain-text body with uuencoded sections, through
// a root body view with owner as its owner, then calls the plug-in.
void FinishLoad(CMimeDecoder& decoder, IBodyOwner* owner);

// The load of an embedded message: binds the decoder to the parent's part, rewinds the stream
// and loads it.
HRESULT LoadEmbeddedMessage(CMimeDecoder& decoder, IStream* stream, IStream* partStream,
                            CMimeDecoder* parent);

// The file name of a uuencode "begin" line: the rest of the line from its third word on,
// blanks inside kept, cut at the line end; empty with fewer than three words.
std::string ExtractUUFileName(const std::string& beginLine);
