// Encoded words: built on the Base64 and quoted-printable coders for the B and Q forms and on
// the charset coders for the text. Every length is checked before a piece is cut out.
#include "coders/EncodedWords.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "coders/CBase64.h"
#include "coders/CQuotedPrintable.h"
#include "coders/CUTF8Coder.h"
#include "coders/CoderFactory.h"
#include "coders/CodersInternal.h"
#include "model/CISSHelper.h"
#include "platform/CodePage.h"

namespace {

// Measures first, then converts into exactly that room. The length is passed explicitly, so no
// terminator is counted; the INT_MAX test keeps the cast to int from overflowing. Empty input and
// failed conversions both give an empty string.
std::u16string ToWide(UINT codePage, const std::string& bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  int length = static_cast<int>(bytes.size());
  int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  int count = MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), needed);
  wide.resize(static_cast<size_t>(count > 0 ? count : 0));
  return wide;
}

// The reverse of ToWide, with the same size query, limits and empty result on failure.
std::string ToNarrow(UINT codePage, const std::u16string& wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  int length = static_cast<int>(wide.size());
  int needed = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string bytes(static_cast<size_t>(needed), '\0');
  int count = WideCharToMultiByte(codePage, 0, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(count > 0 ? count : 0));
  return bytes;
}

// The charset coders take UTF-16 as little-endian bytes, so the low byte goes first whatever the
// host order: U+20AC becomes AC 20.
std::string UnitsToBytesLE(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

// Goes through BYTE because a signed char of E9 would otherwise fill the high byte with ones; E9
// 00 has to give U+00E9. A last odd byte is ignored.
std::u16string BytesLEToUnits(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
  return text;
}

// Lets a stream-only coder work on strings. The result is copied with its explicit size before the
// local streams go away, so the zero bytes inside UTF-16 text survive.
std::string RunDecode(CMIMECode& coder, const std::string& bytes) {
  CISSHelper input;
  CISSHelper output;
  input.growFactor = output.growFactor = 1;
  input.Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  coder.Decode(&input, &output);
  return std::string(reinterpret_cast<const char*>(output.GetBuffer()), output.GetSize());
}

std::string RunEncode(CMIMECode& coder, const std::string& bytes) {
  CISSHelper input;
  CISSHelper output;
  input.growFactor = output.growFactor = 1;
  input.Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  coder.Encode(&input, &output);
  return std::string(reinterpret_cast<const char*>(output.GetBuffer()), output.GetSize());
}

// The length test comes first and keeps both later reads inside the text. Only a single Q or B
// between two question marks counts, in either case.
bool IsMarker(const std::u16string& text, size_t at) {
  if (at + 3 > text.size() || text[at] != u'?' || text[at + 2] != u'?') return false;
  char16_t kind = text[at + 1];
  return kind == u'q' || kind == u'Q' || kind == u'b' || kind == u'B';
}

// The bytes that the B or Q text of a word stands for, up to the first NUL.
std::string DecodeWordText(CMIMECode& coder, const std::string& encoded) {
  if (encoded.size() > INT_MAX) return {};
  LONG length = static_cast<LONG>(encoded.size());
  // A null destination asks only for the size; the second call below does the decoding.
  LONG needed = coder.DecodeBuffer(encoded.data(), nullptr, length);
  if (needed <= 0) return {};
  std::vector<char> bytes(static_cast<size_t>(needed) + 1, '\0');
  LONG count = coder.DecodeBuffer(encoded.data(), bytes.data(), length);
  // Keeps the string built next within the room that the first call measured.
  if (count < 0 || count > needed) return {};
  std::string decoded(bytes.data(), static_cast<size_t>(count));
  size_t nul = decoded.find('\0');
  if (nul != std::string::npos) decoded.resize(nul);
  return decoded;
}

}  // namespace

namespace {

// UTF-8 bytes of a UTF-16 text, a surrogate pair as one four-byte sequence.
std::string Utf8Of(const std::u16string& wide) {
  CUTF8Coder utf8(CUTF8Coder::kWideMode);
  return RunEncode(utf8, UnitsToBytesLE(wide));
}

// UTF-8 text as "=?UTF-8?B?...?=" words of at most 75 characters, folded with CR LF TAB; a
// word never ends inside a character, so each decodes on its own.
std::string Utf8Words(const std::string& bytes) {
  constexpr size_t kWordBytes = 45;  // 60 Base64 characters, 72 with the word's frame
  std::string out;
  size_t at = 0;
  do {
    size_t end = std::min(bytes.size(), at + kWordBytes);
    while (end < bytes.size() && end > at && (static_cast<BYTE>(bytes[end]) & 0xC0) == 0x80) --end;
    if (end == at) end = std::min(bytes.size(), at + kWordBytes);  // no character start: cut anyway
    std::string piece = bytes.substr(at, end - at);
    CBase64 base64(/*singleLine=*/true);
    std::string encoded;
    base64.EncodeBuffer(piece.data(), static_cast<LONG>(piece.size()), encoded);
    if (!out.empty()) out += "\r\n\t";
    out += "=?UTF-8?B?" + encoded + "?=";
    at = end;
  } while (at < bytes.size());
  return out;
}

bool FitsLatin1(const std::u16string& wide) {
  for (char16_t unit : wide)
    if (unit > 0xFF) return false;
  return true;
}

}  // namespace

// The Q words say iso-8859-1, so their bytes are the text's Latin-1 bytes (not the ANSI code
// page's); a text with characters beyond Latin-1 goes as UTF-8 words, so nothing is lost.
bool EncodeHeaderText(const OLECHAR* text, const char* charset, std::string& output) {
  std::u16string wide = text ? std::u16string(text) : std::u16string();
  bool utf8 = charset && (coders::EqualsIgnoreCase(charset, "utf-8") ||
                          coders::EqualsIgnoreCase(charset, "utf8"));
  if (utf8 || !FitsLatin1(wide)) {
    output = Utf8Words(Utf8Of(wide));
    return true;
  }
  std::string latin1;
  latin1.reserve(wide.size());
  for (char16_t unit : wide) latin1 += static_cast<char>(unit);
  CQuotedPrintable q(CQuotedPrintable::kHeaderWordMode);
  q.EncodeBuffer(latin1.data(), static_cast<LONG>(latin1.size()), output);
  return true;
}

namespace {

// One walk over the text: each whole encoded word becomes its text, which is not read again,
// so a decoded text that looks like a word stays as it is. With unquote, a quoted string loses
// its enclosing quotes and backslash escapes, and the words inside it are decoded too, as
// other mail readers do.
std::u16string DecodeWordsOnce(const std::u16string& text, bool unquote) {
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (unquote && c == u'"') {
      std::u16string content;
      for (++i; i < n && text[i] != u'"'; ++i) {
        if (text[i] != u'\\') {
          content += text[i];
        } else if (i + 1 < n) {
          content += text[++i];
        }
      }
      out += DecodeWordsOnce(content, false);
      continue;
    }
    if (c == u'=' && i + 1 < n && text[i + 1] == u'?') {
      size_t marker = i + 2;
      while (marker < n && !IsMarker(text, marker)) ++marker;
      const size_t close = marker < n ? text.find(u"?=", marker + 3) : std::u16string::npos;
      // A word without its marker or its "?=" stays as it was written, with what follows.
      if (close == std::u16string::npos) {
        out.append(text, i, std::u16string::npos);
        break;
      }
      std::u16string value;
      if (DecodeEncodedWord(ToNarrow(CP_THREAD_ACP, text.substr(i, close + 2 - i)), value))
        out += value;
      i = close + 1;
      continue;
    }
    out += c;
  }
  return out;
}

void DecodeStoredText(std::string& text, std::u16string* wide, bool unquote) {
  std::u16string decoded = DecodeWordsOnce(ToWide(CP_THREAD_ACP, text), unquote);
  text = ToNarrow(CP_THREAD_ACP, decoded);
  if (wide) *wide = std::move(decoded);
}

}  // namespace

void DecodeHeaderText(std::string& text, std::u16string* wide) {
  DecodeStoredText(text, wide, /*unquote=*/true);
}

void DecodeUnstructuredText(std::string& text, std::u16string* wide) {
  DecodeStoredText(text, wide, /*unquote=*/false);
}

// Walks the text once with three states: outside, inside quotes, inside a word. Decoded text goes
// straight to the output and is not scanned again here, so words or quotes that decoding uncovers
// are left to the next pass of DecodeHeaderText.
bool DecodeEncodedWordsPass(std::u16string& text) {
  enum { kOutside, kQuoted, kWord } state = kOutside;
  std::u16string out;
  std::u16string word;
  bool met = false;
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t c = text[i];
    if (state == kQuoted) {
      if (c == u'"') {
        state = kOutside;
      } else if (c == u'\\') {
        // The unit after a backslash is copied unexamined, so an escaped quote does not end the
        // string. A backslash at the very end has nothing to escape and is dropped.
        if (i + 1 < n) out += text[++i];
      } else {
        out += c;
      }
      continue;
    }
    if (state == kWord) {
      if (c == u'?' && i + 1 < n && text[i + 1] == u'=') {
        word += u"?=";
        ++i;
        std::u16string value;
        // The word is narrowed with the same code page that DecodeHeaderText used to widen it,
        // because DecodeEncodedWord works on 8-bit text.
        if (DecodeEncodedWord(ToNarrow(CP_THREAD_ACP, word), value)) out += value;
        word.clear();
        state = kOutside;
      } else {
        word += c;
      }
      continue;
    }
    if (c == u'"') {
      met = true;
      state = kQuoted;
      continue;
    }
    if (c == u'=' && i + 1 < n && text[i + 1] == u'?') {
      size_t marker = i + 2;
      while (marker < n && !IsMarker(text, marker)) ++marker;
      // The loop ends here as well, so quotes later in that rest are also left untouched.
      if (marker >= n) {  // no marker: the rest stays as it is
        out.append(text, i, std::u16string::npos);
        break;
      }
      met = true;
      word.assign(text, i, marker + 3 - i);
      // Resumes after the whole marker. In "=?x?Q?=41?=" the marker is at 3 and i becomes 5, so
      // the "?=" formed by the marker's last "?" and the "=" of "=41" is not mistaken for the end
      // of the word.
      i = marker + 2;
      state = kWord;
      continue;
    }
    out += c;
  }
  // A word without its "?=" stays as it was written: dropping it would lose the text.
  if (state == kWord) out += word;
  text.swap(out);
  return met;
}

bool DecodeEncodedWord(const std::string& word, std::u16string& output) {
  if (word.size() <= 7) return false;
  size_t start = word.find("=?");
  // Searched from the back, because Q text that starts with "=" forms an earlier "?=" together
  // with the marker.
  size_t end = word.rfind("?=");
  if (start == std::string::npos || end == std::string::npos) return false;
  size_t from = start + 2;
  bool q = true;
  // The search starts behind "=?", so the opening question mark cannot serve as the first one of
  // the marker.
  size_t marker = word.find("?Q?", from);
  if (marker == std::string::npos) marker = word.find("?q?", from);
  if (marker == std::string::npos) {
    q = false;
    marker = word.find("?B?", from);
    if (marker == std::string::npos) marker = word.find("?b?", from);
  }
  if (marker == std::string::npos) return false;
  std::string charset = word.substr(from, marker - from);
  size_t textBegin = marker + 3;
  // In "=?ab?Q?=" the last "?=" is at 6 but the text would begin at 7; the comparison gives empty
  // text instead of letting the subtraction wrap around.
  std::string encoded = end > textBegin ? word.substr(textBegin, end - textBegin) : std::string();

  std::unique_ptr<CMIMECode> transfer;
  if (q)
    transfer = std::make_unique<CQuotedPrintable>(CQuotedPrintable::kHeaderWordMode);
  else
    transfer = std::make_unique<CBase64>();
  std::string bytes = DecodeWordText(*transfer, encoded);

  std::unique_ptr<CMIMECode> charsetCoder(CreateCharsetCoder(charset.c_str(), /*wide=*/true));
  if (charsetCoder)
    output = BytesLEToUnits(RunDecode(*charsetCoder, bytes));
  else
    output = ToWide(CP_ACP, bytes);
  return true;
}
