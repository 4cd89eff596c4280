// Text forms of GUIDs.
#include "platform/Guid.h"

#include <cstdio>

namespace {

// Converts GUIDs between their binary and text forms. ParseGuid does the reading and GuidToString
// the formatting on narrow strings; the wide-text functions convert characters and add their own
// checks and result codes around these two.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller must ensure that pos + digits lies within s; ParseGuid does so by checking the length
// first. "1F" gives 1, then 1 * 16 + 15 = 31.
bool ReadHex(const std::string& s, size_t pos, size_t digits, uint64_t& out) {
  out = 0;
  for (size_t i = 0; i < digits; ++i) {
    int v = HexValue(s[pos + i]);
    if (v < 0) return false;
    out = (out << 4) | static_cast<uint64_t>(v);
  }
  return true;
}

std::string Narrow(LPCOLESTR text) {
  std::string s;
  if (!text) return s;
  // A non-ASCII character becomes '?', which is no hex digit, hyphen or brace, so parsing rejects
  // it.
  for (; *text; ++text) s.push_back(*text < 128 ? static_cast<char>(*text) : '?');
  return s;
}

}  // namespace

bool ParseGuid(const std::string& input, GUID& out) {
  std::string s = input;
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  uint64_t v;
  GUID g{};
  if (!ReadHex(s, 0, 8, v)) return false;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(s, 9, 4, v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(s, 14, 4, v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // Starts of the byte pairs; the jump from 21 to 24 steps over the hyphen at 23.
  const size_t pos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(s, pos[i], 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  // Assigned only now, so a failed parse leaves out unchanged.
  out = g;
  return true;
}

std::string GuidToString(REFGUID g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
  if (!out) return E_INVALIDARG;
  GUID g;
  std::string s = Narrow(text);
  // ParseGuid alone would accept 36 characters without braces; this form requires them. Null text
  // arrives as an empty string and fails here.
  if (s.size() != 38 || s.front() != '{' || !ParseGuid(s, g)) return CO_E_CLASSSTRING;
  *out = g;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* out) {
  HRESULT hr = CLSIDFromString(text, out);
  return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

int StringFromGUID2(REFGUID guid, LPOLESTR out, int cchMax) {
  std::string s = GuidToString(guid);
  // The signed comparison also turns away a negative cchMax.
  if (!out || cchMax < static_cast<int>(s.size()) + 1) return 0;
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<OLECHAR>(s[i]);
  out[s.size()] = 0;
  return static_cast<int>(s.size()) + 1;
}
