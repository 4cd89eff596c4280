// Parameter access on Map values: the raw VARIANT, the decoded text and the encoded put.
#include "coders/EncodedWords.h"
#include "model/CHeaderValue.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"

// On a Map, looking up an unknown name adds an empty entry under it, so a read can lengthen the
// map. The reference points into the map, and writing through it changes the parameter.
CComVariant& CHeaderValue::GetParameter(const char* name) {
  static CComVariant empty;
  if (kind != HeaderValueKind::Map) {
    // Cleared on each use, since an earlier caller may have written into this shared fallback.
    empty.Clear();
    return empty;
  }
  return map()[name ? name : ""];
}

bool CHeaderValue::GetParameterDecoded(const char* name, VARIANT* out) {
  if (kind != HeaderValueKind::Map || !out) return false;
  // Works on a copy, so the conversion to text leaves the stored value's type alone.
  CComVariant text(GetParameter(name));
  if (text.vt != VT_BSTR && FAILED(text.ChangeType(VT_BSTR))) return false;
  std::string ansi = BstrToAnsi(text.bstrVal, CP_ACP);
  std::u16string wide;
  DecodeHeaderText(ansi, &wide);
  BSTR decoded = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!decoded) return false;
  // Cleared only once the decoded text exists; a failure above leaves out untouched.
  VariantClear(out);
  out->vt = VT_BSTR;
  out->bstrVal = decoded;
  return true;
}

void CHeaderValue::SetParameter(const char* name, const VARIANT& value, const char* charset) {
  if (kind != HeaderValueKind::Map) return;
  CComVariant text(value);
  if (text.vt != VT_BSTR && FAILED(text.ChangeType(VT_BSTR))) return;
  std::u16string wide(text.bstrVal ? text.bstrVal : u"", SysStringLen(text.bstrVal));
  std::string encoded;
  EncodeHeaderText(wide.c_str(), charset, encoded);
  CComVariant stored;
  stored.vt = VT_BSTR;
  stored.bstrVal = AnsiToBstr(encoded, CP_THREAD_ACP);
  map()[name ? name : ""] = stored;
}
