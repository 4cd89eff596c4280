// UTF-8 (code page 65001), built in. Decoding accepts the three-byte forms of surrogate code
// units (ED A0 80 to ED BF BF) that older writers produce, so such a pair decodes to a pair;
// any other ill-formed sequence becomes one U+FFFD per maximal invalid subpart.
#include "platform/CodePageInternal.h"

namespace tvplatform::codepage {
namespace {

void AppendCodePoint(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
    return;
  }
  cp -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Trail-byte count and the allowed range of the first trail byte for a lead byte; 0 trail
// bytes for a byte that cannot start a sequence.
struct LeadInfo {
  int trail;
  unsigned char low;
  unsigned char high;
};

LeadInfo ClassifyLead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};  // ED keeps A0-BF: surrogate units
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

DWORD DecodeUtf8(std::string_view in, bool strict, std::u16string& out) {
  out.reserve(out.size() + in.size());
  size_t i = 0;
  while (i < in.size()) {
    auto lead = static_cast<unsigned char>(in[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    LeadInfo info = ClassifyLead(lead);
    char32_t cp = lead & (0x3F >> info.trail);
    size_t j = i + 1;
    int got = 0;
    for (; got < info.trail && j < in.size(); ++got, ++j) {
      auto b = static_cast<unsigned char>(in[j]);
      unsigned char low = got == 0 ? info.low : 0x80;
      unsigned char high = got == 0 ? info.high : 0xBF;
      if (b < low || b > high) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (info.trail > 0 && got == info.trail) {
      AppendCodePoint(cp, out);
    } else {
      if (strict) return ERROR_NO_UNICODE_TRANSLATION;
      out.push_back(kReplacementChar);
    }
    i = j;
  }
  return ERROR_SUCCESS;
}

DWORD EncodeUtf8(std::u16string_view in, bool strict, std::string& out, bool& replaced) {
  out.reserve(out.size() + in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t u = in[i];
    if (IsHighSurrogate(u) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
      AppendUtf8(0x10000 + ((char32_t(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00), out);
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      if (strict) return ERROR_NO_UNICODE_TRANSLATION;
      AppendUtf8(kReplacementChar, out);
      replaced = true;
    } else {
      AppendUtf8(u, out);
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace tvplatform::codepage
