// GUIDs: the 128-bit identifiers of classes, interfaces and libraries, with their braced
// text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "platform/Types.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// Parses the braced form (braces optional); false for anything else.
TV_PLATFORM_API bool ParseGuid(const std::string& text, GUID& out);
// Braced upper-case form.
TV_PLATFORM_API std::string GuidToString(REFGUID guid);

// Wide-text forms as the automation platform offers them.
TV_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
TV_PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, IID* out);
// Writes the braced form and its terminator; returns the characters written (39) or 0 when
// cchMax is too small.
TV_PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR out, int cchMax);

template <>
struct std::hash<GUID> {
  size_t operator()(const GUID& g) const noexcept {
    uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
