// HZ (code page 52936): 7-bit GB2312 text between "~{" and "~}", with "~~" for a tilde and
// "~" before a line break as a continuation. The GB2312 pairs go through the EUC-CN converter.
#include "platform/CodePageInternal.h"

namespace tvplatform::codepage {
namespace {

// Both directions walk the text with one bit of state, gb, which tells whether bytes are ASCII or
// halves of GB2312 pairs. HZ pairs are EUC-CN pairs with the top bits cleared, so DecodeHz sets
// those bits before its iconv call and EncodeHz clears them after. Each conversion starts in ASCII
// mode.
constexpr const char* kGb2312 = "EUC-CN";

bool IsGbByte(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

}  // namespace

DWORD DecodeHz(std::string_view in, bool strict, std::u16string& out) {
  bool gb = false;
  size_t i = 0;
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    // The 0 at the end of input matches no escape and is no GB2312 byte, so a final lone '~' or
    // half pair is treated as ill-formed.
    unsigned char next = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
    if (c == '~' && !gb && (next == '~' || next == '\n' || next == '{')) {
      if (next == '~') out.push_back(u'~');
      gb = next == '{';
      i += 2;
      continue;
    }
    if (c == '~' && gb && next == '}') {
      gb = false;
      i += 2;
      continue;
    }
    if (gb && IsGbByte(c) && IsGbByte(next)) {
      // "VP" (56 50) becomes D6 D0, which EUC-CN maps to U+4E2D.
      const char pair[2] = {static_cast<char>(c | 0x80), static_cast<char>(next | 0x80)};
      std::u16string unit;
      if (IconvDecode(kGb2312, std::string_view(pair, 2), true, unit) == ERROR_SUCCESS) {
        out += unit;
      } else {
        if (strict) return ERROR_NO_UNICODE_TRANSLATION;
        out.push_back(kReplacementChar);
      }
      i += 2;
      continue;
    }
    // Controls and blanks pass in either mode; anything else here is ill-formed.
    bool plain = c < 0x80 && (!gb || c < 0x21) && c != '~';
    if (!plain) {
      if (strict) return ERROR_NO_UNICODE_TRANSLATION;
      out.push_back(kReplacementChar);
    } else {
      out.push_back(c);
    }
    ++i;
  }
  return ERROR_SUCCESS;
}

DWORD EncodeHz(std::u16string_view in, const EncodeRequest& request, std::string& out,
               bool& usedDefault) {
  bool gb = false;
  auto leaveGb = [&] {
    if (gb) out += "~}";
    gb = false;
  };
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t u = in[i];
    if (u < 0x80) {
      leaveGb();
      out += u == u'~' ? "~~" : std::string(1, static_cast<char>(u));
      continue;
    }
    size_t count = IsHighSurrogate(u) && i + 1 < in.size() && IsLowSurrogate(in[i + 1]) ? 2 : 1;
    std::string pair;
    bool missing = false;
    // A default request keeps the caller's replacement out of pair; missing then tells that GB2312
    // lacks the character.
    EncodeRequest single;
    IconvEncode(kGb2312, false, in.substr(i, count), single, pair, missing);
    i += count - 1;
    if (!missing && pair.size() == 2) {
      // Neighbouring pairs share one escape: U+4E2D U+6587 gives "~{VPND~}".
      if (!gb) out += "~{";
      gb = true;
      out.push_back(static_cast<char>(pair[0] & 0x7F));
      out.push_back(static_cast<char>(pair[1] & 0x7F));
      continue;
    }
    leaveGb();
    const char* given = request.defaultChar;
    // The output is 7-bit, so a default character of 0x80 or more gives way to '?'.
    char ascii = given && *given && static_cast<unsigned char>(*given) < 0x80 ? *given : '?';
    out += ascii == '~' ? std::string("~~") : std::string(1, ascii);
    usedDefault = true;
  }
  // Without this, text ending in a GB2312 pair would stop in GB mode, and ASCII appended later
  // would be read as pairs.
  leaveGb();
  return ERROR_SUCCESS;
}

}  // namespace tvplatform::codepage
