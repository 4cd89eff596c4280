// One VARIANT in a stream, in the layout option values travel in between a node and the
// option framework: the 2-byte VARTYPE, then the value little-endian (1, 2, 4 or 8 bytes by
// type), an object as its class identifier and its own persisted data (the null identifier
// for a null object), and every other type as text: a 4-byte byte count (the UTF-16 bytes
// plus 2; 0 for a null string), the UTF-16LE text and its NUL.
#pragma once

#include <functional>

#include "platform/Stream.h"
#include "platform/Variant.h"

// Which classes an object payload may create. The data names the class, so a reader that
// allows none (the default) refuses every object but a null one.
using VariantStreamClassFilter = std::function<bool(REFCLSID)>;

// The largest text a stream may announce (bytes); a larger count is refused unread.
inline constexpr ULONG kVariantStreamMaxTextBytes = 64u << 20;

// Writes value (indirection resolved) at the stream's position. A value that cannot be
// written (no text form, an object without IPersistStream or IPersistStreamInit) fails before
// anything is written; a failing stream write returns its error.
HRESULT WriteVariantToStream(IStream* stream, const VARIANT& value);

// Reads one VARIANT at the stream's position into *out (cleared first, VT_EMPTY on failure).
// Refused, never read past the data: a stream that ends early (HRESULT_FROM_WIN32
// (ERROR_HANDLE_EOF)); an odd or oversized count, a count below 2 but not 0, or a text
// without its NUL (HRESULT_FROM_WIN32(ERROR_INVALID_DATA)); a type the layout does not hold
// (DISP_E_BADVARTYPE); an object of a class the filter does not allow (E_ACCESSDENIED).
HRESULT ReadVariantFromStream(IStream* stream, VARIANT* out,
                              const VariantStreamClassFilter& allowClass = {});
