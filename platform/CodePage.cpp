// MultiByteToWideChar and WideCharToMultiByte over the codecs of CodePageInternal.h, with
// the system ANSI code page (a process setting) and the per-thread ANSI code page.
#include "platform/CodePage.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "platform/CodePageInternal.h"
#include "platform/Handle.h"

using namespace tvplatform::codepage;

namespace {

// Conversion here takes three steps: check the arguments and flags, run the whole input through
// Decode or Encode into a local string, then let Deliver measure or copy that string. The caller's
// output buffer is therefore untouched until the conversion has succeeded and the result is known
// to fit. Pseudo code pages are resolved once per call, before the codec lookup, from two
// settings: this process-wide atomic and a per-thread override that falls back to it. Both setters
// validate before they store, so a resolved number is a concrete one.
std::atomic<UINT> g_systemAnsiCodePage{1252};
thread_local UINT t_threadAnsiCodePage = CP_ACP;  // CP_ACP: follows the system setting

// A bit outside these masks fails the call before any conversion. MB_PRECOMPOSED is accepted, but
// only MB_ERR_INVALID_CHARS changes the result.
constexpr DWORD kMultiByteFlags = MB_PRECOMPOSED | MB_ERR_INVALID_CHARS;
constexpr DWORD kWideFlags = WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS;

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// CP_ACP and friends to the code page they stand for.
UINT ResolveCodePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP: return GetACP();
    case CP_OEMCP: return GetOEMCP();
    case CP_MACCP: return 10000;
    case CP_THREAD_ACP: return GetThreadAnsiCodePage();
    default: return codePage;
  }
}

bool IsServed(const CodecInfo& info) {
  switch (info.kind) {
    case CodecKind::Windows1252:
    case CodecKind::Utf8: return true;
    case CodecKind::Hz: return IconvAvailable("EUC-CN");
    case CodecKind::Iconv: return IconvAvailable(info.iconvName);
    case CodecKind::Unknown: break;
  }
  return false;
}

// A code page can stand as the ANSI code page when ASCII text is the same bytes in it.
bool CanBeAnsi(UINT codePage) {
  // 932 passes although its characters may take two bytes; 50220 fails on both traits, and 37 on
  // the ASCII one alone.
  CodecInfo info = LookUpCodePage(codePage);
  return IsServed(info) && info.asciiCompatible && !info.stateful;
}

bool HasLoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
      continue;
    }
    if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) return true;
  }
  return false;
}

// Capacity 0 asks for the size, so out may be null then. Otherwise the result is copied whole or
// not at all: 5 units into room for 4 fail with nothing written. The INT_MAX test has to precede
// the cast to int, which could not hold a larger size.
template <typename Char>
int Deliver(const std::basic_string<Char>& result, Char* out, int capacity) {
  if (result.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  int size = static_cast<int>(result.size());
  if (capacity == 0) return size;
  if (size > capacity) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(out, result.data(), result.size() * sizeof(Char));
  return size;
}

// Single-byte pages whose bytes below 0x80 are ASCII, and Latin-1, whose every byte is its
// own code point: text that needs no table is widened here instead of through iconv.
bool WidensAscii(UINT codePage) {
  return codePage == 20127 || (codePage >= 1250 && codePage <= 1258) ||
         (codePage >= 28591 && codePage <= 28606);
}

// False leaves out as it was, and Decode then gives the whole text to iconv; one byte of 0x80 or
// more is enough for that, except on 28591.
bool WidenDirectly(UINT codePage, std::string_view in, std::u16string& out) {
  if (!WidensAscii(codePage)) return false;
  if (codePage != 28591) {
    for (char c : in)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  out.resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = static_cast<unsigned char>(in[i]);
  return true;
}

}  // namespace

namespace tvplatform::codepage {

DWORD Decode(UINT codePage, std::string_view in, bool strict, std::u16string& out) {
  CodecInfo info = LookUpCodePage(codePage);
  if (!IsServed(info)) return ERROR_INVALID_PARAMETER;
  switch (info.kind) {
    // strict has no effect here because all 256 bytes have a mapping.
    case CodecKind::Windows1252: Decode1252(in, out); return ERROR_SUCCESS;
    case CodecKind::Utf8: return DecodeUtf8(in, strict, out);
    case CodecKind::Hz: return DecodeHz(in, strict, out);
    case CodecKind::Iconv:
      if (WidenDirectly(codePage, in, out)) return ERROR_SUCCESS;
      return IconvDecode(info.iconvName, in, strict, out);
    case CodecKind::Unknown: break;
  }
  return ERROR_INVALID_PARAMETER;
}

DWORD Encode(UINT codePage, std::u16string_view in, const EncodeRequest& request,
             std::string& out, bool& usedDefault) {
  CodecInfo info = LookUpCodePage(codePage);
  if (!IsServed(info)) return ERROR_INVALID_PARAMETER;
  // Checked up front because the 1252, HZ and iconv encoders do not look at failOnInvalid; they
  // would replace the lone surrogate and succeed.
  if (request.failOnInvalid && HasLoneSurrogate(in)) return ERROR_NO_UNICODE_TRANSLATION;
  switch (info.kind) {
    case CodecKind::Windows1252: {
      const char* given = request.defaultChar;
      // One byte is passed on, as a 1252 character is one byte; null and an empty string both give
      // '?'.
      Encode1252(in, given && *given ? std::string_view(given, 1) : "?", out, usedDefault);
      return ERROR_SUCCESS;
    }
    case CodecKind::Utf8: return EncodeUtf8(in, request.failOnInvalid, out, usedDefault);
    case CodecKind::Hz: return EncodeHz(in, request, out, usedDefault);
    case CodecKind::Iconv:
      return IconvEncode(info.iconvName, info.stateful, in, request, out, usedDefault);
    case CodecKind::Unknown: break;
  }
  return ERROR_INVALID_PARAMETER;
}

}  // namespace tvplatform::codepage

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar) {
  if (!multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !wideChar))
    return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~kMultiByteFlags) return Fail(ERROR_INVALID_FLAGS);
  // With -1 the terminator is part of the input: "ab" has length 3, and its NUL is converted and
  // counted in the return value. An explicit length may cover embedded NULs.
  size_t length = cbMultiByte == -1 ? std::strlen(multiByte) + 1 : size_t(cbMultiByte);
  std::u16string result;
  DWORD error = Decode(ResolveCodePage(codePage), std::string_view(multiByte, length),
                       (flags & MB_ERR_INVALID_CHARS) != 0, result);
  if (error != ERROR_SUCCESS) return Fail(error);
  return Deliver(result, wideChar, cchWideChar);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                        BOOL* usedDefaultChar) {
  if (!wideChar || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !multiByte))
    return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~kWideFlags) return Fail(ERROR_INVALID_FLAGS);
  size_t length = cchWideChar == -1 ? std::char_traits<char16_t>::length(wideChar) + 1
                                    : size_t(cchWideChar);
  EncodeRequest request;
  request.failOnInvalid = (flags & WC_ERR_INVALID_CHARS) != 0;
  request.defaultChar = defaultChar;
  std::string result;
  bool usedDefault = false;
  DWORD error = Encode(ResolveCodePage(codePage), std::u16string_view(wideChar, length), request,
                       result, usedDefault);
  // Set before the error test, so it is also written when the conversion fails or the buffer
  // proves too small; argument and flag errors return earlier and leave it alone.
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  if (error != ERROR_SUCCESS) return Fail(error);
  return Deliver(result, multiByte, cbMultiByte);
}

BOOL IsValidCodePage(UINT codePage) {
  if (codePage <= CP_THREAD_ACP) return FALSE;
  return IsServed(LookUpCodePage(codePage)) ? TRUE : FALSE;
}

// Relaxed order is enough: the number stands alone, and no other data is published through it.
UINT GetACP() { return g_systemAnsiCodePage.load(std::memory_order_relaxed); }

UINT GetOEMCP() { return 437; }

BOOL SetSystemAnsiCodePage(UINT codePage) {
  if (!CanBeAnsi(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  g_systemAnsiCodePage.store(codePage, std::memory_order_relaxed);
  return TRUE;
}

UINT GetThreadAnsiCodePage() {
  return t_threadAnsiCodePage == CP_ACP ? GetACP() : t_threadAnsiCodePage;
}

// CP_ACP is stored as it is, not resolved, so the thread keeps following later changes of the
// system page; storing GetACP() would freeze it at today's value.
BOOL SetThreadAnsiCodePage(UINT codePage) {
  if (codePage != CP_ACP && !CanBeAnsi(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  t_threadAnsiCodePage = codePage;
  return TRUE;
}
