// Property puts by name on other automation objects (a body view, a mail address): the name is
// resolved with GetIDsOfNames and the value goes in as the named DISPID_PROPERTYPUT argument.
#include "model/CMimeDecoder.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"

namespace {

bool IsObject(const VARIANT& value) {
  VARTYPE type = value.vt & ~VT_BYREF;
  return type == VT_DISPATCH || type == VT_UNKNOWN;
}

HRESULT InvokePut(IDispatch* dispatch, DISPID id, WORD flags, const VARIANT& value) {
  VARIANT arg = value;  // the callee only reads its arguments
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, nullptr,
                          nullptr);
}

}  // namespace

HRESULT CMimeDecoder::PutPropertyByName(IDispatch* dispatch, const char* name,
                                        const VARIANT& value) {
  if (!dispatch || !name) return E_POINTER;
  std::u16string wide = AnsiToWide(name, CP_ACP);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  if (IsObject(value)) {
    hr = InvokePut(dispatch, id, DISPATCH_PROPERTYPUTREF, value);
    if (SUCCEEDED(hr)) return hr;
  }
  return InvokePut(dispatch, id, DISPATCH_PROPERTYPUT, value);
}

HRESULT CMimeDecoder::PutPropertyByNameA(IDispatch* dispatch, const char* name, const char* text) {
  CComVariant value;
  value.vt = VT_BSTR;
  value.bstrVal = AnsiToBstr(text ? text : "", CP_ACP);
  if (!value.bstrVal) {
    value.vt = VT_EMPTY;
    return E_FAIL;
  }
  return PutPropertyByName(dispatch, name, value);
}

HRESULT CMimeDecoder::PutPropertyByNameLong(IDispatch* dispatch, const char* name, LONG value) {
  return PutPropertyByName(dispatch, name, CComVariant(value));
}
