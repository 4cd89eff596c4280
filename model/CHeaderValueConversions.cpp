// Text and VARIANT forms of CHeaderValue and the setters that take what a caller puts into a
// property. Texts other than a Text value's own live in the thread's ring of result strings.
#include <cstdio>
#include <cstring>

#include "coders/EncodedWords.h"
#include "model/CHeaderValue.h"
#include "model/DateZone.h"
#include "model/HeaderSafety.h"
#include "model/ResultStringRing.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"

namespace {

// Turns a header value into a C string, a VARIANT or a decoded BSTR, and fills one from a caller's
// VARIANT. ToText is the centre: the lower-case, BSTR, address and decoding forms build on it, and
// it falls back on ToVariant for kinds it does not format itself. Results in ring slots are
// borrowed, so copy what must outlive later calls. The setters take VT_EMPTY and VT_NULL as a
// request to clear the value.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsLeap(LONG y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

LONG DaysInMonth(LONG y, LONG m) {
  static const LONG days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool IsValidDateTime(const CHeaderValue& v) {
  if (v.year() < 0 || v.year() > 9999 || v.month() < 1 || v.month() > 12) return false;
  if (v.day() < 1 || v.day() > DaysInMonth(v.year(), v.month())) return false;
  return v.hour() >= 0 && v.hour() <= 23 && v.minute() >= 0 && v.minute() <= 59 && v.second() >= 0 &&
         v.second() <= 59;
}

// Day of the week, 0 = Sunday, in the proleptic Gregorian calendar.
int Weekday(LONG y, LONG m, LONG d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count to the year before, so a leap day falls at the end of the counted
  // year. 1 March 2024 gives 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
  if (m < 3) y -= 1;
  int w = static_cast<int>((y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7);
  return w < 0 ? w + 7 : w;
}

const char* StreamText(IStream* stream) {
  std::string& slot = NextResultString();
  slot.clear();
  if (!stream) return slot.c_str();
  ULARGE_INTEGER pos{}, size{};
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &pos);
  // The size is where a seek to the end lands. The read below starts at 0 whatever the position
  // was, and the stream stays where that read stops.
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_END, &size);
  stream->Seek(MakeLargeInteger(static_cast<LONGLONG>(pos.QuadPart)), STREAM_SEEK_SET, nullptr);
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  if (size.QuadPart > 0 && size.QuadPart < 0xFFFFFFFFull) {
    slot.resize(static_cast<size_t>(size.QuadPart));
    ULONG got = 0;
    stream->Read(slot.data(), static_cast<ULONG>(size.QuadPart), &got);
    slot.resize(got);
  }
  size_t nul = slot.find('\0');
  if (nul != std::string::npos) slot.resize(nul);
  return slot.c_str();
}

}  // namespace

const char* CHeaderValue::ToText() const {
  switch (kind) {
    case HeaderValueKind::Text: return text.c_str();
    case HeaderValueKind::Time: {
      std::string& slot = NextResultString();
      char buf[64];
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour(), minute(), second());
      slot = buf;
      if (!zone().empty()) slot += " " + zone();
      return slot.c_str();
    }
    case HeaderValueKind::DateTime: {
      std::string& slot = NextResultString();
      slot.clear();
      if (!IsValidDateTime(*this)) return slot.c_str();
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d",
                    kWeekdays[Weekday(year(), month(), day())], day(), kMonths[month() - 1], year(), hour(),
                    minute(), second());
      slot = buf;
      if (!zone().empty()) slot += " " + zone();
      return slot.c_str();
    }
    case HeaderValueKind::Stream: return StreamText(stream);
    default: break;
  }
  CComVariant v = ToVariant();
  std::string& slot = NextResultString();
  slot.clear();
  if (v.vt != VT_EMPTY && v.vt != VT_BSTR && FAILED(v.ChangeType(VT_BSTR))) return slot.c_str();
  if (v.vt == VT_BSTR) slot = WideToAnsi(v.bstrVal, SysStringLen(v.bstrVal), CP_ACP);
  return slot.c_str();
}

const char* CHeaderValue::ToLowerText() const {
  const char* t = ToText();
  // A second slot is taken, so lowering changes neither the value's own text nor the slot ToText
  // returned.
  std::string& slot = NextResultString();
  slot = t;
  if (!slot.empty()) CharLowerBuffA(slot.data(), static_cast<DWORD>(slot.size()));
  return slot.c_str();
}

CComVariant CHeaderValue::ToVariant() const {
  CComVariant out;
  switch (kind) {
    case HeaderValueKind::Text: out.vt = VT_BSTR; out.bstrVal = AnsiToBstr(text, CP_THREAD_ACP); break;
    case HeaderValueKind::Stream: {
      const char* t = ToText();
      out.vt = VT_BSTR;
      out.bstrVal = AnsiToBstr(t, CP_THREAD_ACP);
      break;
    }
    case HeaderValueKind::Number: out = CComVariant(static_cast<LONG>(number)); break;
    case HeaderValueKind::Char: out = CComVariant(static_cast<LONG>(static_cast<signed char>(ch))); break;
    case HeaderValueKind::Named: out = named().second; break;
    case HeaderValueKind::DateTime: {
      DATE d;
      if (DateTimeFieldsToLocalDate(*this, &d)) {
        out.vt = VT_DATE;
        out.date = d;
      }
      break;
    }
    default: break;
  }
  return out;
}

bool CHeaderValue::GetVariant(VARIANT* out) const {
  if (!out) return false;
  // The result is built before out is cleared, so out may even be a VARIANT held in this value.
  // Because it is cleared, out must be initialised on entry.
  CComVariant v = ToVariant();
  VariantClear(out);
  return SUCCEEDED(VariantCopyInd(out, &v));
}

bool CHeaderValue::ToBstrVariant(VARIANT* out) const {
  if (!out) return false;
  // Here out is overwritten without being cleared, so it must own nothing on entry; on failure it
  // stays untouched.
  BSTR b = AnsiToBstr(ToText(), CP_ACP);
  if (!b) return false;
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return true;
}

// An entry with a name and no address is an empty group and goes out as one ("name:;"), so
// that it reads back as the same entry rather than as an address.
void CHeaderValue::GetTextWithAddress(std::string& out) const {
  out = ToText();
  if (kind != HeaderValueKind::Named) return;
  if (named().first.empty() && out.find_first_not_of(" \t\r\n") != std::string::npos) {
    out += ":;";
    return;
  }
  if (!out.empty()) out += " ";
  out += named().first;
}

HRESULT CHeaderValue::SetTextFromVariant(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    Reset();
    return S_OK;
  }
  std::u16string wide;
  VariantToText(value, wide);
  std::string t = WideToAnsi(wide.data(), wide.size(), CP_ACP);
  // The check runs on the converted bytes, the form that is stored, and before SetText, so a
  // refused text leaves the old value in place.
  if (!IsSafeHeaderText(t)) return E_INVALIDARG;
  SetText(t);
  return S_OK;
}

HRESULT CHeaderValue::SetDateFromVariant(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    Reset();
    return S_OK;
  }
  // What is no date is refused before anything changes, so a stored date (or the one an unset
  // Date gets when saved) is not replaced by an empty field.
  CComVariant v;
  if (FAILED(VariantChangeType(&v, &value, 0, VT_DATE)) || v.vt != VT_DATE)
    return DISP_E_TYPEMISMATCH;
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(v.date, &st)) return DISP_E_TYPEMISMATCH;
  if (kind != HeaderValueKind::DateTime) {
    Reset();
    kind = HeaderValueKind::DateTime;
    // A new date takes the machine's zone in force at that local time.
    zone() = MachineZoneTextAtLocal(st);
    day() = st.wDay; month() = st.wMonth; year() = st.wYear;
    hour() = st.wHour; minute() = st.wMinute; second() = st.wSecond;
    return S_OK;
  }
  // An existing zone is kept: the local time given is moved into that zone, so a date read and
  // put back keeps its instant.
  SYSTEMTIME inZone = st;
  LocalTimeIntoZone(st, zone(), &inZone);
  day() = inZone.wDay; month() = inZone.wMonth; year() = inZone.wYear;
  hour() = inZone.wHour; minute() = inZone.wMinute; second() = inZone.wSecond;
  return S_OK;
}

bool CHeaderValue::ToDecodedBstr(VARIANT* out) const {
  if (!out) return false;
  std::string t = ToText();
  std::u16string wide;
  DecodeUnstructuredText(t, &wide);
  BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!b) return false;
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return true;
}

HRESULT CHeaderValue::SetEncodedTextFromVariant(const VARIANT& value, const char* charset) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    Reset();
    return S_OK;
  }
  std::u16string wide;
  VariantToText(value, wide);
  // The encoder escapes CR and LF, so no line end of the caller's text reaches the header.
  std::string encoded;
  // The text is passed as a bare pointer, so it ends at its first NUL.
  EncodeHeaderText(wide.c_str(), charset, encoded);
  SetText(encoded);
  return S_OK;
}
